// The default seed: a fresh one at every call, over all 32 bits, not the time in some unit (whose
// high bits would stay put and whose calls within one tick would repeat); and a saver's start
// takes the given seed every time.
#include "saver/fresh_seed.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FreshSeed, DiffersFromCallToCallOverAllItsBits)
{
    std::set<std::uint32_t> seen;
    std::uint32_t anySet = 0;
    std::uint32_t allSet = ~0u;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t seed = FreshSeed();
        seen.insert(seed);
        anySet |= seed;
        allSet &= seed;
    }
    // For 64 random words, a repeat has odds of 5e-7, a bit never set or always set of 2e-18.
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(anySet, ~0u);
    EXPECT_EQ(allSet, 0u);
}

TEST(StartSeed, TheGivenSeedEveryTimeElseAFreshOne)
{
    // 0 too: a seed of 0 is a seed like any other, not "none".
    for (const std::uint32_t seed : {0u, 7u, 4294967295u}) {
        SCOPED_TRACE(seed);
        for (int start = 0; start < 3; ++start)
            EXPECT_EQ(StartSeed(true, seed), seed);
    }
    // Without one, each start its own (two equal by chance: odds of 2e-10); what is in the
    // seed field then means nothing.
    EXPECT_NE(StartSeed(false, 7), StartSeed(false, 7));
}

}  // namespace
