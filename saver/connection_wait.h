#pragma once
// The one wait of the Linux savers' loops: the display connection's fd, the next frame's deadline
// (none while the saver rests: unseen, or holding its last frame) and the signals. It sleeps in
// ppoll with SleepSignalMask() (saver/stop_signals.h), so a SIGUSR1 wakes it and can never come
// between a loop's look at it and the sleep; a stop signal ends the process wherever it is.
#include <cstdint>

// Sleeps until `fd` has one of `events` (poll's POLLIN, POLLOUT; 0: the fd is not waited on),
// the deadline on the monotonic clock (frame_clock.h) when `haveDeadline` (one already past
// looks without waiting), or a signal, whichever comes first. Returns the fd's revents (0 when
// the deadline or a signal ended it), or -1 when the wait failed for another reason.
int WaitForConnection(int fd, short events, bool haveDeadline, std::int64_t deadline);
