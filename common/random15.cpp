#include "common/random15.h"

namespace {
std::uint32_t g_randomState = 1;
}

void SeedRandom15(std::uint32_t seed)
{
    g_randomState = seed;
}

std::int32_t NextRandom15()
{
    // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<std::int32_t>((g_randomState >> 16) & 0x7FFF);
}
