/*
 * Converts an absolute deadline into the relative timeout of a single ppoll call.
 */
#include "saver/connection_wait.h"

#include <errno.h>
#include <poll.h>

#include <ctime>

#include "saver/frame_clock.h"
#include "saver/stop_signals.h"

int WaitForConnection(int fd, short events, bool haveDeadline, std::int64_t deadline)
{
    pollfd fds[1] = {{fd, events, 0}};
    timespec wait = {};
    // Left null without a deadline, which makes ppoll sleep with no time limit.
    timespec* timeout = nullptr;
    if (haveDeadline) {
        // A deadline already past still polls, without waiting: SIGUSR1 gets through only here.
        std::int64_t left = deadline - MonotonicNanos();
        if (left < 0)
            left = 0;
        // 1500000000 ns left becomes 1 s and 500000000 ns.
        wait.tv_sec = static_cast<time_t>(left / 1000000000);
        wait.tv_nsec = static_cast<long>(left % 1000000000);
        timeout = &wait;
    }
    const int ready = ppoll(fds, 1, timeout, SleepSignalMask());
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    // May hold POLLERR or POLLHUP, which poll reports unasked.
    return ready == 0 ? 0 : fds[0].revents;
}
