#pragma once
// The default seed of the Linux programs (tovan-render and the savers): one of its own for each
// run, so copies started in the same second, one per monitor, draw different pictures.
#include <cstdint>

// From the kernel's random source; where that gives nothing, from the clock's nanoseconds and the
// process id.
std::uint32_t FreshSeed();
