// SIGTERM, SIGINT and SIGHUP end tovan at once with status 0, and no shared-memory segment of it
// is left, whenever the signal comes; even SIGKILL in the middle of a frame leaves none.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/wait.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

#include "xsaver/x_test_support.h"

namespace {

// Waits until the X server has let go of the dead client's segment too.
bool SegmentsGone(pid_t pid)
{
    for (int i = 0; i < 500; ++i) {
        if (SegmentsCreatedBy(pid) == 0)
            return true;
        SleepMs(10);
    }
    return false;
}

bool HasLitPixel(const std::vector<std::uint8_t>& rgb)
{
    for (std::uint8_t v : rgb)
        if (v != 0)
            return true;
    return false;
}

class Signals : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb_.Ok());
        display_ = XOpenDisplay(xvfb_.Name().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    // A running tovan that has made its segment (and marked it for removal) and, with a `width`,
    // shown spirals through it.
    Child StartDrawing(Window window, int width, int height, const char* delay)
    {
        Child child = StartTovan(xvfb_.Name(), {"-window-id", HexId(window), "-delay", delay});
        for (int i = 0; i < 3000; ++i) {
            if (SegmentsCreatedBy(child.pid) == 1 && SegmentsCreatedBy(child.pid, true) == 0 &&
                (width == 0 || HasLitPixel(CaptureRgb(display_, window, width, height))))
                break;
            SleepMs(10);
        }
        return child;
    }

    XvfbServer xvfb_{"1920x1080x24"};
    Display* display_ = nullptr;
};

TEST_F(Signals, StopSignalsEndItWithStatusZeroAndNoSegmentLeft)
{
    const Window window = MakeTestWindow(display_, 320, 240);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Child child = StartDrawing(window, 320, 240, "50000");
        ASSERT_EQ(SegmentsCreatedBy(child.pid), 1) << "it never drew: " << ReadStderr(child);
        kill(child.pid, signal);
        // Promptly: at once, not after some frame or timeout of its own.
        ASSERT_TRUE(WaitExit(child, 3000)) << "still running";
        ASSERT_TRUE(WIFEXITED(child.status)) << "killed by " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        EXPECT_EQ(ReadStderr(child), "");
        EXPECT_TRUE(SegmentsGone(child.pid));
    }
}

TEST_F(Signals, KilledMidFrameItLeavesNoSegment)
{
    // Full HD with no pause between frames: it is nearly always inside one when the signal comes.
    const Window window = MakeTestWindow(display_, 1920, 1080);
    struct Case {
        int signal;
        int afterMs;
    };
    for (const Case c : {Case{SIGTERM, 0}, Case{SIGTERM, 37}, Case{SIGTERM, 111}, Case{SIGKILL, 0},
                         Case{SIGKILL, 23}, Case{SIGKILL, 71}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + std::to_string(c.afterMs) + " ms");
        Child child = StartDrawing(window, 0, 0, "0");
        ASSERT_EQ(SegmentsCreatedBy(child.pid), 1) << "it never drew: " << ReadStderr(child);
        SleepMs(c.afterMs);
        kill(child.pid, c.signal);
        ASSERT_TRUE(WaitExit(child, 5000)) << "still running";
        if (c.signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        }
        EXPECT_TRUE(SegmentsGone(child.pid)) << "a segment outlived it";
    }
}

}  // namespace
