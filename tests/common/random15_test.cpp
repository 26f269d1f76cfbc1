#include "common/random15.h"

#include <gtest/gtest.h>

#include <vector>

// The generator is the classic state * 214013 + 2531011 step with bits 16-30 as the value; its
// sequence for seed 1 is well known, which pins the arithmetic independently of this code.
TEST(Random15, SeedOneGivesTheClassicSequence)
{
    SeedRandom15(1);
    const std::int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (std::int32_t v : expected)
        EXPECT_EQ(NextRandom15(), v);
}

TEST(Random15, SameSeedSameSequenceAndValuesStayIn15Bits)
{
    for (std::uint32_t seed : {0u, 7u, 1766195298u, 0xFFFFFFFFu}) {
        SeedRandom15(seed);
        std::vector<std::int32_t> first;
        for (int i = 0; i < 1000; ++i) {
            first.push_back(NextRandom15());
            ASSERT_GE(first.back(), 0);
            ASSERT_LE(first.back(), 32767);
        }
        SeedRandom15(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(NextRandom15(), first[i]) << "seed " << seed << " draw " << i;
    }
}
