#include "render/render_run.h"

#include <gtest/gtest.h>

#include <climits>

TEST(NextFrame, CountsOneToTheLastAndStopsThereEvenAtTheLargestCount)
{
    struct Case { int frame, last, next; };
    const Case cases[] = {
        {0, 0, 0},  // --frames 0: no frame at all
        {0, 1, 1},           {1, 1, 0},
        {0, 3, 1},           {2, 3, 3},           {3, 3, 0},
        {INT_MAX - 2, INT_MAX, INT_MAX - 1},
        {INT_MAX - 1, INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX, 0},  // the last frame of --frames 2147483647: no step past it
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextFrame(c.frame, c.last), c.next) << c.frame << " of " << c.last;

    // The loop as RunRender writes it, over the end of the largest run.
    int frames = 0;
    int lastSeen = 0;
    for (int frame = NextFrame(INT_MAX - 5, INT_MAX); frame != 0;
         frame = NextFrame(frame, INT_MAX)) {
        ++frames;
        lastSeen = frame;
    }
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(lastSeen, INT_MAX);
}
