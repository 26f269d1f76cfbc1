#pragma once
// The frame timer: absolute deadlines on the monotonic clock, so the frames keep their period on
// average however long each one takes, and the loop sleeps in poll() between them.
#include <cstdint>

// Nanoseconds on CLOCK_MONOTONIC.
std::int64_t MonotonicNanos();

// The deadline after `deadline`, one period on, for a loop that reached it at `now`. Deadlines stay
// on the grid deadline + k * period, so lateness never accumulates; when whole periods were missed
// (a stopped process, a suspended machine) they are dropped, not replayed in a burst. A period of
// 0 means frame after frame: the next deadline is now.
std::int64_t NextDeadline(std::int64_t deadline, std::int64_t period, std::int64_t now);
