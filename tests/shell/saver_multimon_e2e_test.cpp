// The real tovan.scr on two monitors: Xorg with the dummy driver, whose second output xrandr
// puts left of, right of or above the primary, or turns off. The full-screen window covers the
// virtual screen, the whole X screen shows a frame of the core at that size, the mouse rule is
// the one of a single monitor wherever the cursor starts, and a monitor unplugged or plugged in
// is followed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "frame_hash.h"
#include "image/dib_image.h"
#include "saver_process.h"
#include "shell/saver_window.h"
#include "core_frame.h"
#include "spiral/animation.h"
#include "test_support.h"
#include "x_display.h"

namespace {

const DWORD kStartMs = 20000;  // a cold Wine start of a program can take seconds
const DWORD kEndMs = 10000;

// The primary, DUMMY0, is 800x600 at 0, 0 in every layout; Wine puts the primary's corner at
// the origin, so a monitor left of or above it has negative coordinates.
const MonitorLayout kLeft = {"second monitor on the left", "640x480", "--left-of DUMMY0",
                             {-640, 0, 800, 600}, 2};
const MonitorLayout kRight = {"second monitor on the right, taller", "1024x768",
                              "--right-of DUMMY0", {0, 0, 1824, 768}, 2};
const MonitorLayout kAbove = {"second monitor above", "640x480", "--above DUMMY0",
                              {0, -480, 800, 600}, 2};
const MonitorLayout kOne = {"the primary alone", nullptr, nullptr, {0, 0, 800, 600}, 1};

std::string Describe(const RECT& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%ld, %ld)-(%ld, %ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

RECT WindowRect(HWND hwnd)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(hwnd, &rect);
    return rect;
}

std::string Cursor()
{
    POINT at = {0, 0};
    GetCursorPos(&at);
    return std::to_string(at.x) + ", " + std::to_string(at.y);
}

// Input as the user gives it, on the whole virtual screen.
void MoveMouseOnVirtualScreen(int x, int y)
{
    const RECT screen = VirtualScreen();
    const LONG width = screen.right - screen.left;
    const LONG height = screen.bottom - screen.top;
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Rounded up, so that the system's scaling back lands on the very pixel.
    input.mi.dx = static_cast<LONG>(((x - screen.left) * 65536LL + width - 1) / width);
    input.mi.dy = static_cast<LONG>(((y - screen.top) * 65536LL + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &input, sizeof(INPUT));
}

// Moves the pointer there and waits until the system has it there.
bool MoveMouseAndWait(int x, int y, DWORD timeoutMs = 5000)
{
    return RequestUntil([&] { MoveMouseOnVirtualScreen(x, y); },
                        [&] {
                            POINT at;
                            GetCursorPos(&at);
                            return at.x == x && at.y == y;
                        },
                        timeoutMs);
}

class SaverMultimonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaverWindows().empty()) << "a saver from an earlier test still runs";
        // A foreground window of our own, as the control panel would be.
        foreground_ = CreateWindowExA(0, "STATIC", "control panel", WS_POPUP | WS_VISIBLE, 600,
                                      20, 100, 60, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(foreground_);
        WaitPumping([] { return SaverWindows().empty(); }, kEndMs);
    }

    // Lays the monitors out and makes our window the foreground window again (a change of the
    // layout may move it).
    void Prepare(const MonitorLayout& layout, POINT cursor)
    {
        ASSERT_TRUE(ApplyLayout(layout)) << "Wine reports " << Describe(VirtualScreen())
                                         << " with " << GetSystemMetrics(SM_CMONITORS)
                                         << " monitors";
        ASSERT_TRUE(BringToFront(foreground_, kEndMs));
        // Wine's cursor and the X server's pointer can part at a change of layout: X may still
        // hold its pointer within the old outputs, or keep it at the X place of the old
        // cursor position while Wine, told of the same Windows position, moves nothing. X's
        // pointer events would then reach the saver later as a move. So the cursor is moved
        // off the start and back until both have it there.
        const int xX = cursor.x - layout.virtualScreen.left, xY = cursor.y - layout.virtualScreen.top;
        bool there = false;
        for (int attempt = 0; attempt < 10 && !there; ++attempt)
            there = MoveMouseAndWait(cursor.x + 1, cursor.y + 1, 2000) &&
                    MoveMouseAndWait(cursor.x, cursor.y, 2000) && XPointerIs(xX, xY);
        ASSERT_TRUE(there) << "the cursor is at " << Cursor();
    }

    // Keys go to the foreground window: the saver's, once its creation has activated it.
    static bool SaverInFront(HWND hwnd)
    {
        return WaitPumping([&] { return GetForegroundWindow() == hwnd; }, kEndMs);
    }

    HWND foreground_ = nullptr;
};

TEST_F(SaverMultimonTest, FullScreenCoversTheVirtualScreenOfEachLayoutAndAKeyEndsIt)
{
    for (const MonitorLayout& layout : {kLeft, kRight, kAbove}) {
        SCOPED_TRACE(layout.name);
        ASSERT_NO_FATAL_FAILURE(Prepare(layout, {400, 300}));
        // The monitors' bounding rectangle, which the saver reads, is the one of the metrics.
        const RECT metrics = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                              GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                              GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        EXPECT_TRUE(EqualRect(&metrics, &layout.virtualScreen)) << Describe(metrics);
        SaverProcess saver("/s");
        HWND hwnd = WaitForSaverWindow(saver, kStartMs);
        ASSERT_NE(hwnd, nullptr);
        const RECT rect = WindowRect(hwnd);
        EXPECT_TRUE(EqualRect(&rect, &layout.virtualScreen))
            << "the window is at " << Describe(rect);
        RECT client = {0, 0, 0, 0};
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, layout.virtualScreen.right - layout.virtualScreen.left);
        EXPECT_EQ(client.bottom, layout.virtualScreen.bottom - layout.virtualScreen.top);
        EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_TRUE(SaverInFront(hwnd));
        PressKey('A');
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
    }
}

// The frames the saver can have shown since it started: every seed of the seconds around its
// start, and every frame count up to the ticks that fit in the time it ran, plus slack. True
// when one of the shown pictures is one of them.
bool IsAFrameOfTheCore(const std::vector<std::uint64_t>& shown, int width, int height,
                       std::time_t first, std::time_t last, int maxFrames, std::string* found)
{
    for (std::time_t seed = first - 2; seed <= last + 2; ++seed) {
        StartCoreFrame(width, height, static_cast<unsigned>(seed));
        for (int frame = 1; frame <= maxFrames; ++frame) {
            StepCoreFrame();
            if (std::find(shown.begin(), shown.end(), HashImage(g_frameImage)) != shown.end()) {
                *found = "seed " + std::to_string(seed) + ", frame " + std::to_string(frame);
                return true;
            }
        }
    }
    return false;
}

TEST_F(SaverMultimonTest, TheWholeXScreenShowsAFrameOfTheCoreAtTheVirtualScreensSize)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(kLeft, {400, 300}));
    const int width = kLeft.virtualScreen.right - kLeft.virtualScreen.left;
    const int height = kLeft.virtualScreen.bottom - kLeft.virtualScreen.top;
    const std::time_t start = std::time(nullptr);
    const DWORD startTick = GetTickCount();
    SaverProcess saver("/s");
    ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
    // The X screen's column 0 is the virtual screen's left edge, the picture's x = 0. A shot can
    // fall between the rows of one copy, so a few are taken, after some frames, so that the
    // picture is not simply black.
    std::vector<std::uint64_t> shown;
    for (int attempt = 0; attempt < 5; ++attempt) {
        WaitPumping([&] { return GetTickCount() - startTick > 1000u + 300u * attempt; }, 5000);
        XScreenShot shot;
        ASSERT_TRUE(ShootXScreen(&shot));
        ASSERT_EQ(shot.width, width);
        ASSERT_EQ(shot.height, height);
        shown.push_back(HashShot(shot));
    }
    const int maxFrames = static_cast<int>((GetTickCount() - startTick) / 50) + 40;
    std::string found;
    EXPECT_TRUE(IsAFrameOfTheCore(shown, width, height, start, std::time(nullptr), maxFrames,
                                  &found))
        << "the X screen shows no frame the core renders for those seeds";
    if (!found.empty())
        std::printf("matched %s\n", found.c_str());
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
}

TEST_F(SaverMultimonTest, MovesOnOneAxisDoNotEndItOnBothTheyDoOnEveryMonitor)
{
    const struct {
        const char* where;
        const MonitorLayout* layout;
        POINT start;
    } cases[] = {
        {"primary, second monitor on the left", &kLeft, {400, 300}},
        {"left monitor", &kLeft, {-320, 240}},
        {"right monitor", &kRight, {1300, 400}},
        {"upper monitor", &kAbove, {300, -240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NO_FATAL_FAILURE(Prepare(*c.layout, c.start));
        SaverProcess saver("/s");
        ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
        // Along one axis at a time, however far (on the same monitor): never. The moves come
        // one at a time, each seen through, well past the six of the grace.
        DWORD code = 1;
        for (int i = 1; i <= 15; ++i) {
            ASSERT_TRUE(MoveMouseAndWait(c.start.x + 20 * i, c.start.y));
            EXPECT_FALSE(saver.WaitForExit(30, &code)) << "moved along x only, " << 20 * i << " px";
        }
        for (int i = 1; i <= 15; ++i) {
            ASSERT_TRUE(MoveMouseAndWait(c.start.x, c.start.y + 10 * i));
            EXPECT_FALSE(saver.WaitForExit(30, &code)) << "moved along y only, " << 10 * i << " px";
        }
        // On both axes: it ends.
        int i = 0;
        EXPECT_TRUE(WaitPumping([&] {
            ++i;
            MoveMouseOnVirtualScreen(c.start.x + 10 * (i % 2 + 1), c.start.y + 10 * (i % 2 + 1));
            return saver.WaitForExit(30, &code);
        }, kEndMs));
        EXPECT_EQ(code, 0u);
    }
}

// A monitor unplugged and plugged in again, by xrandr alone: Wine 8 sends no WM_DISPLAYCHANGE for
// a change it learns from the X server, and the test sends none either. The window follows each
// layout, covering the remaining monitor and then both again, and goes on drawing over the
// whole of the X screen.
TEST_F(SaverMultimonTest, AMonitorUnpluggedAndPluggedInAgainIsFollowedWithoutWmDisplayChange)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(kLeft, {400, 300}));
    SaverProcess saver("/s");
    HWND hwnd = WaitForSaverWindow(saver, kStartMs);
    ASSERT_NE(hwnd, nullptr);
    RECT rect = WindowRect(hwnd);
    ASSERT_TRUE(EqualRect(&rect, &kLeft.virtualScreen)) << Describe(rect);

    for (const MonitorLayout& layout : {kOne, kLeft}) {
        SCOPED_TRACE(layout.name);
        ASSERT_TRUE(ApplyLayout(layout));
        EXPECT_TRUE(WaitPumping([&] {
            rect = WindowRect(hwnd);
            return EqualRect(&rect, &layout.virtualScreen);
        }, kEndMs)) << "the window stays at " << Describe(rect);
        DWORD code = 1;
        EXPECT_FALSE(saver.WaitForExit(300, &code)) << "the change ended the saver";

        // It goes on drawing, over the whole X screen.
        XScreenShot first;
        XScreenShot later;
        ASSERT_TRUE(ShootXScreen(&first));
        EXPECT_EQ(first.width, layout.virtualScreen.right - layout.virtualScreen.left);
        EXPECT_EQ(first.height, layout.virtualScreen.bottom - layout.virtualScreen.top);
        bool changed = false;
        for (int attempt = 0; attempt < 10 && !changed; ++attempt) {
            WaitPumping([] { return false; }, 200);
            ASSERT_TRUE(ShootXScreen(&later));
            changed = HashShot(later) != HashShot(first);
        }
        EXPECT_TRUE(changed) << "the picture stands still";
        EXPECT_TRUE(saver.Running());
    }

    EXPECT_TRUE(SaverInFront(hwnd));
    PressKey('A');
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
