// A window larger than a picture can be (X allows windows far beyond the screen): tovan says so in
// one line and ends with status 1, whether the window is that large from the start or grows so.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <sys/wait.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "xsaver/x_test_support.h"

namespace {

const char kTooLarge[] =
    "tovan: the window (32767x21846) is too large: a picture holds at most 2 GiB\n";

TEST(TooLargeWindow, SaysSoAndEndsWithStatusOne)
{
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);

    const Window large = MakeTestWindow(display, 32767, 21846);
    Child atStart = StartTovan(xvfb.Name(), {"-window-id", HexId(large)});
    ASSERT_TRUE(WaitExit(atStart, 20000)) << "still running";
    ASSERT_TRUE(WIFEXITED(atStart.status)) << "killed by signal " << WTERMSIG(atStart.status);
    EXPECT_EQ(WEXITSTATUS(atStart.status), 1);
    EXPECT_EQ(ReadStderr(atStart), kTooLarge);

    const Window growing = MakeTestWindow(display, 64, 48);
    Child grown =
        StartTovan(xvfb.Name(), {"-window-id", HexId(growing), "-seed", "3", "-frames", "20"});
    // Its frame 20 on screen: it runs, so the resize reaches it as a new window size.
    const std::uint64_t frame20 = HashRgbBytes(CoreFrameRgb(64, 48, 3, 20));
    ASSERT_EQ(HashRgbBytes(WaitForPicture(display, growing, 64, 48, frame20, 20000)), frame20)
        << ReadStderr(grown);
    ResizeTestWindow(display, growing, 32767, 21846);
    ASSERT_TRUE(WaitExit(grown, 20000)) << "still running";
    ASSERT_TRUE(WIFEXITED(grown.status)) << "killed by signal " << WTERMSIG(grown.status);
    EXPECT_EQ(WEXITSTATUS(grown.status), 1);
    EXPECT_EQ(ReadStderr(grown), kTooLarge);
    XCloseDisplay(display);
}

}  // namespace
