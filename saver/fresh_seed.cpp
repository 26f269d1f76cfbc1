/*
 * Picks a 32-bit seed without ever waiting for randomness.
 */
#include "saver/fresh_seed.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

std::uint32_t FreshSeed()
{
    std::uint32_t seed = 0;
    // GRND_NONBLOCK fails instead of blocking while the kernel's pool is not ready; the clock then
    // serves.
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
        return seed;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>(now.tv_sec) ^ static_cast<std::uint32_t>(now.tv_nsec) ^
           (static_cast<std::uint32_t>(getpid()) << 16);
}

std::uint32_t StartSeed(bool haveSeed, std::uint32_t seed)
{
    return haveSeed ? seed : FreshSeed();
}
