/*
 * Supplies monotonic time in nanoseconds and the deadline arithmetic on it.
 */
#include "saver/frame_clock.h"

#include <time.h>

std::int64_t MonotonicNanos()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t NextDeadline(std::int64_t deadline, std::int64_t period, std::int64_t now)
{
    if (period <= 0)
        return now;
    // Deadline 100, period 50, now 260: next is 150, and three more periods give 300.
    const std::int64_t next = deadline + period;
    if (next >= now)
        return next;
    // The first grid point at or after now.
    return next + (now - next + period - 1) / period * period;
}
