// A saver nobody can see rests: with its window fully covered or unmapped it steps and draws
// nothing and sleeps on the connection alone, with no timer wakeups; shown again it goes on from
// the frame where it stopped and shows the whole picture.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>

#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "wait_until.h"
#include "xsaver/x_test_support.h"

namespace {

// The times the process has gone to sleep of its own accord (each wakeup from a timer is one).
long VoluntarySwitches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return -1;
}

// Looks at the process's wakeups 300 ms at a time, up to 5 s, until a look finds it resting (no
// wakeup) or animating (more than 3: a tick is 40 ms): the events that change that have reached it.
bool SettlesInto(pid_t pid, bool resting)
{
    long before = -1;  // the first look only takes the count
    return WaitUntil(5s, [&] {
        const long now = VoluntarySwitches(pid);
        const bool settled = before >= 0 && (resting ? now == before : now - before > 3);
        before = now;
        return settled;
    }, 300ms);
}

// The wakeups of the process over `ms` milliseconds.
long WakeupsOver(pid_t pid, int ms)
{
    const long before = VoluntarySwitches(pid);
    SleepMs(ms);
    return VoluntarySwitches(pid) - before;
}

TEST(Unseen, CoveredOrUnmappedItRestsAndShownAgainGoesOnWhereItWas)
{
    // No backing store: what is uncovered comes back only if the saver shows it.
    XvfbServer xvfb("640x480x24", {"-bs"});
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const int w = 300, h = 200, frames = 70;
    const Window window = MakeTestWindow(display, w, h);
    // A tick every 40 ms: 25 wakeups a second while it animates.
    Child child = StartTovan(xvfb.Name(), {"-window-id", HexId(window), "-seed", "17", "-frames",
                                           std::to_string(frames), "-delay", "40000"});
    ASSERT_TRUE(SettlesInto(child.pid, false)) << "it does not animate: " << ReadStderr(child);
    ASSERT_GT(WakeupsOver(child.pid, 800), 10) << "it does not animate: " << ReadStderr(child);

    // Covered wholly by another window (mapped at the same place, larger).
    const Window cover = MakeTestWindow(display, w + 20, h + 20);
    XSync(display, False);
    EXPECT_TRUE(SettlesInto(child.pid, true)) << "it kept waking while covered";
    EXPECT_LE(WakeupsOver(child.pid, 1500), 2) << "it kept waking while covered";
    // Uncovered: it goes on, and what it shows is its picture again, not the cover's black.
    XDestroyWindow(display, cover);
    XSync(display, False);
    EXPECT_TRUE(SettlesInto(child.pid, false)) << "it did not go on when uncovered";
    EXPECT_GT(WakeupsOver(child.pid, 500), 5) << "it did not go on when uncovered";

    // Unmapped: it rests again.
    XUnmapWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(SettlesInto(child.pid, true)) << "it kept waking while unmapped";
    EXPECT_LE(WakeupsOver(child.pid, 1500), 2) << "it kept waking while unmapped";
    XMapWindow(display, window);
    XSync(display, False);

    // The run ends on the frame the count says, exactly the core's: no frame was skipped or
    // stepped unseen that it did not then show.
    const std::vector<std::uint8_t> expected = CoreFrameRgb(w, h, 17, frames);
    const std::vector<std::uint8_t> seen =
        WaitForPicture(display, window, w, h, HashRgbBytes(expected), 30000);
    EXPECT_EQ(DifferingPixels(seen, expected), 0) << ReadStderr(child);
    EXPECT_FALSE(WaitExit(child, 0)) << ReadStderr(child);
    StopChild(child, SIGTERM, 5000);
    XCloseDisplay(display);
}

// Covered after its last frame (nothing left to step), the picture still comes back whole when
// it is shown again.
TEST(Unseen, ShownAgainAfterTheLastFrameTheWholePictureComesBack)
{
    XvfbServer xvfb("640x480x24", {"-bs"});
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const int w = 240, h = 180;
    const Window window = MakeTestWindow(display, w, h);
    Child child = StartTovan(xvfb.Name(), {"-window-id", HexId(window), "-seed", "4", "-frames", "25",
                                           "-delay", "5000"});
    const std::vector<std::uint8_t> expected = CoreFrameRgb(w, h, 4, 25);
    std::vector<std::uint8_t> seen = WaitForPicture(display, window, w, h, HashRgbBytes(expected), 30000);
    ASSERT_EQ(DifferingPixels(seen, expected), 0) << ReadStderr(child);
    // Unmapped, and the saver woken by it (it rests, so a wakeup is that event's).
    const long before = VoluntarySwitches(child.pid);
    XUnmapWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(WaitUntil(5s, [&] { return VoluntarySwitches(child.pid) > before; }))
        << "the unmap did not reach it";
    XMapWindow(display, window);
    XSync(display, False);
    seen = WaitForPicture(display, window, w, h, HashRgbBytes(expected), 30000);
    EXPECT_EQ(DifferingPixels(seen, expected), 0) << ReadStderr(child);
    StopChild(child, SIGTERM, 5000);
    XCloseDisplay(display);
}

// On the root, which VisibilityNotify never calls obscured (it ignores a window's subwindows), a
// window mapped over all of it is what covers it; one that leaves a strip free, or an input-only
// one, does not.
TEST(Unseen, OnTheRootAFullScreenWindowOverItIsWhatCoversIt)
{
    XvfbServer xvfb("400x300x24");
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    Child child = StartTovan(xvfb.Name(), {"-root", "-seed", "2", "-delay", "40000"});
    ASSERT_TRUE(SettlesInto(child.pid, false)) << "it does not animate: " << ReadStderr(child);
    ASSERT_GT(WakeupsOver(child.pid, 800), 10) << "it does not animate: " << ReadStderr(child);
    // Nearly all of it: the saver can still be seen.
    const Window most = MakeTestWindow(display, 400, 290);
    EXPECT_TRUE(SettlesInto(child.pid, false)) << "it rested while a strip of it showed";
    EXPECT_GT(WakeupsOver(child.pid, 800), 10) << "it rested while a strip of it showed";
    // An input-only window over all of it hides nothing.
    XSetWindowAttributes none = {};
    const Window glass = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0,
                                       InputOnly, CopyFromParent, 0, &none);
    XMapWindow(display, glass);
    XSync(display, False);
    EXPECT_TRUE(SettlesInto(child.pid, false)) << "it rested under an input-only window";
    EXPECT_GT(WakeupsOver(child.pid, 800), 10) << "it rested under an input-only window";
    // Moved over all of it, the window covers it: it rests.
    XMoveResizeWindow(display, most, 0, 0, 400, 300);
    XSync(display, False);
    EXPECT_TRUE(SettlesInto(child.pid, true)) << "it kept waking while covered";
    EXPECT_LE(WakeupsOver(child.pid, 1500), 2) << "it kept waking while covered";
    // Gone again: it goes on.
    XDestroyWindow(display, most);
    XSync(display, False);
    EXPECT_TRUE(SettlesInto(child.pid, false)) << "it did not go on when uncovered";
    EXPECT_GT(WakeupsOver(child.pid, 800), 10) << "it did not go on when uncovered";
    EXPECT_FALSE(WaitExit(child, 0)) << ReadStderr(child);
    StopChild(child, SIGTERM, 5000);
    XCloseDisplay(display);
}

}  // namespace
