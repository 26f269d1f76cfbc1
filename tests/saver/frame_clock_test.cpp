/*
 * Checks NextDeadline against a table: from a deadline, a period and the current time it must give
 * the first grid point not yet past, and one period on when now equals the deadline.
 */
#include "saver/frame_clock.h"

#include <gtest/gtest.h>

namespace {

const std::int64_t kMs = 1000000;

TEST(FrameClock, NextDeadlineKeepsTheGridAndDropsMissedTicks)
{
    struct Case {
        const char* name;
        std::int64_t deadline, period, now, next;
    };
    // 3021 ms is 40 whole periods and 21 ms past 1000, so the result is 1000 + 41 * 50 = 3050.
    const Case cases[] = {
        {"on time: one period on", 1000 * kMs, 50 * kMs, 1000 * kMs, 1050 * kMs},
        {"a slow frame does not push the grid", 1000 * kMs, 50 * kMs, 1030 * kMs, 1050 * kMs},
        {"drawn exactly at the next tick", 1000 * kMs, 50 * kMs, 1050 * kMs, 1050 * kMs},
        {"just past it: skipped, not drawn twice", 1000 * kMs, 50 * kMs, 1050 * kMs + 1, 1100 * kMs},
        {"a long stall drops whole periods", 1000 * kMs, 50 * kMs, 3021 * kMs, 3050 * kMs},
        {"stall ending on a tick", 1000 * kMs, 50 * kMs, 3050 * kMs, 3050 * kMs},
        {"odd period", 7, 3, 8, 10},
        {"period 0: frame after frame", 1000 * kMs, 0, 1234 * kMs, 1234 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextDeadline(c.deadline, c.period, c.now), c.next);
    }
}

}  // namespace
