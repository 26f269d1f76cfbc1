// The savers' one wait: a connection's fd, a deadline and SIGUSR1, on a pipe standing in for the
// display connection.
#include "saver/connection_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "saver/frame_clock.h"
#include "saver/stop_signals.h"

namespace {

const std::int64_t kMs = 1000000;

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
};

TEST(ConnectionWait, EndsAtTheFdTheDeadlineOrAtOnce)
{
    InstallStopSignals();
    struct Case {
        const char* name;
        bool dataWaiting;
        short events;
        bool haveDeadline;
        std::int64_t in;  // the deadline, from now
        int revents;      // what it returns
        std::int64_t atLeast;  // it slept this long at least
    };
    const Case cases[] = {
        {"data waiting: at once, readable", true, POLLIN, true, 5000 * kMs, POLLIN, 0},
        {"data waiting, no deadline: readable", true, POLLIN, false, 0, POLLIN, 0},
        {"nothing to read: at the deadline", false, POLLIN, true, 60 * kMs, 0, 60 * kMs},
        {"a deadline past: at once", false, POLLIN, true, -10 * kMs, 0, 0},
        {"the fd not waited on: the deadline, though data waits", true, 0, true, 40 * kMs, 0, 40 * kMs},
        {"writable asked: at once", false, POLLOUT, true, 5000 * kMs, POLLOUT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe p;
        if (c.dataWaiting) {
            ASSERT_EQ(write(p.fds[1], "x", 1), 1);
        }
        const int fd = c.events == POLLOUT ? p.fds[1] : p.fds[0];
        const std::int64_t start = MonotonicNanos();
        EXPECT_EQ(WaitForConnection(fd, c.events, c.haveDeadline, start + c.in), c.revents);
        const std::int64_t slept = MonotonicNanos() - start;
        EXPECT_GE(slept, c.atLeast);
        if (c.atLeast == 0) {
            EXPECT_LT(slept, 2000 * kMs);
        }
    }
}

// A connection the other side closed wakes it, even while only the deadline is waited for.
TEST(ConnectionWait, AHangUpEndsItEvenWhenTheFdIsNotWaitedOn)
{
    Pipe p;
    close(p.fds[1]);
    p.fds[1] = -1;
    const std::int64_t start = MonotonicNanos();
    const int revents = WaitForConnection(p.fds[0], 0, true, start + 5000 * kMs);
    EXPECT_TRUE(revents & POLLHUP);
    EXPECT_LT(MonotonicNanos() - start, 2000 * kMs);
}

// SIGUSR1 (a locker's "start anew") wakes a wait with no deadline, and is taken once.
TEST(ConnectionWait, SigusrOneWakesAWaitWithNoDeadline)
{
    InstallStopSignals();
    TakeResetRequest();
    Pipe p;
    const pthread_t waiter = pthread_self();
    std::thread sender([waiter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(waiter, SIGUSR1);
    });
    EXPECT_EQ(WaitForConnection(p.fds[0], POLLIN, false, 0), 0);
    sender.join();
    EXPECT_TRUE(TakeResetRequest());
    EXPECT_FALSE(TakeResetRequest());
}

}  // namespace
