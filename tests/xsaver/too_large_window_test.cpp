// A window larger than a picture can be (X allows windows far beyond the screen): tovan says so in
// one line and ends with status 1, whether the window is that large from the start or grows so.
// A window wider than the picture's 32767 pixels but within 2 GiB shows the picture at its left
// and black beyond.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <sys/wait.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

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

// The window is moved far left, so that the screen shows its columns 32700 to 33339: the
// picture's last 67 columns and the black beyond them.
TEST(TooLargeWindow, PastTheSixteenBitExtentThePictureStopsAtItsLimitAndTheRestIsBlack)
{
    const int width = 40000, height = 10, limit = 32767, shift = 32700, screenWidth = 640;
    XvfbServer xvfb(std::to_string(screenWidth) + "x480x24");
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const Window wide = MakeTestWindow(display, width, height);
    XMoveWindow(display, wide, -shift, 0);
    XSync(display, False);
    const std::vector<std::uint8_t> picture = CoreFrameRgb(limit, height, 3, 20);
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(3) * screenWidth * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < limit - shift; ++x)
            for (int c = 0; c < 3; ++c)
                expected[3 * static_cast<std::size_t>(y * screenWidth + x) + c] =
                    picture[3 * (static_cast<std::size_t>(y) * limit + shift + x) + c];
    Child child = StartTovan(xvfb.Name(), {"-window-id", HexId(wide), "-seed", "3", "-frames", "20"});
    const std::vector<std::uint8_t> seen = WaitForPicture(
        display, DefaultRootWindow(display), screenWidth, height, HashRgbBytes(expected), 20000);
    EXPECT_EQ(DifferingPixels(seen, expected), 0) << ReadStderr(child);
    EXPECT_TRUE(StopChild(child, SIGTERM, 5000));
    EXPECT_EQ(ReadStderr(child), "");
    XCloseDisplay(display);
}

}  // namespace
