#pragma once
// The animation's one random source: a 15-bit linear congruential generator of our own, so that
// a seed gives the same sequence on every platform (the C runtimes' rand() differ).
#include <cstdint>

void SeedRandom15(std::uint32_t seed);
// The next value, 0 to 32767.
std::int32_t NextRandom15();
