#pragma once
// The default seed of the Linux programs (tovan-render, and the savers on X11 and Wayland): one of
// its own for each run, so that copies started in the same second, one per monitor, draw
// different pictures.
#include <cstdint>

// From the kernel's random source; where that gives nothing, from the clock's nanoseconds and the
// process id.
std::uint32_t FreshSeed();

// The seed of each start of a saver, the first and every new one that SIGUSR1 asks for: the one
// -seed gave (`haveSeed`), so that a run repeats exactly; else a fresh one.
std::uint32_t StartSeed(bool haveSeed, std::uint32_t seed);
