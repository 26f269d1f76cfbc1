// The saver window in the test's own process on a desktop of twice the DPI of 96 (the Wine prefix
// of this program's environment has LogPixels 192) and a screen of 641x481: the picture scale is
// 2, the picture 321x241 shown as 2x2 blocks with the last column and row of blocks cut, after
// every tick, in the preview too, through a change of the screen, while the mouse rule still
// counts device pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/random15.h"
#include "core_frame.h"
#include "shell/render_frame.h"
#include "scaled_frame.h"
#include "shell/desktop_scale.h"
#include "shell/saver_globals.h"
#include "shell/saver_window.h"
#include "spiral/animation.h"
#include "spiral/spiral_state.h"
#include "test_support.h"

namespace {

const POINT kStartCursor = {300, 200};
const int kScreenWidth = 641;  // the environment's Xvfb screen
const int kScreenHeight = 481;

class SaverWindowScaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What the environment promises; every test below rests on it.
        ASSERT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), kScreenWidth);
        ASSERT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), kScreenHeight);
        g_hInstance = GetModuleHandleA(nullptr);
        g_hwndSaver = nullptr;
        g_passwordDepth = 0;
        g_mouseMoves = 0;
        ASSERT_TRUE(PlaceCursor(kStartCursor.x, kStartCursor.y));
    }

    void TearDown() override
    {
        Close();
    }

    HWND Open(bool preview)
    {
        g_saverMode = preview ? ModePreview : ModeSaver;
        g_hwndParent = nullptr;
        if (preview) {
            parent_ = CreateWindowExA(0, "STATIC", "preview parent", WS_POPUP | WS_VISIBLE, 10, 10,
                                      201, 151, nullptr, nullptr, g_hInstance, nullptr);
            EXPECT_NE(parent_, nullptr);
            g_hwndParent = parent_;
        }
        EXPECT_EQ(CreateSaverWindow(preview ? 1 : 0), 0);
        return g_hwndSaver;
    }

    void Close()
    {
        if (g_hwndSaver != nullptr && IsWindow(g_hwndSaver))
            DestroyWindow(g_hwndSaver);
        g_hwndSaver = nullptr;
        if (parent_ != nullptr)
            DestroyWindow(parent_);
        parent_ = nullptr;
        MSG message;
        while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
    }

    static bool TakeClose()
    {
        MSG message;
        return PeekMessageA(&message, g_hwndSaver, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }

    // The window's client area after a tick: the fingerprint of what it shows.
    static std::uint64_t TickAndShoot(HWND hwnd, int width, int height)
    {
        SendMessageA(hwnd, WM_TIMER, 0, 0);
        HDC dc = GetDC(hwnd);
        const std::uint64_t shown = HashOfDeviceContext(dc, 0, 0, width, height);
        ReleaseDC(hwnd, dc);
        return shown;
    }

    HWND parent_ = nullptr;
};

TEST_F(SaverWindowScaleTest, TwiceTheDpiGivesScale2ForTheScreenAndForAParent)
{
    const RECT screen = {0, 0, kScreenWidth, kScreenHeight};
    EXPECT_EQ(ScreenPictureScale(screen), 2);
    HWND parent = CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 50, 40,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(WindowPictureScale(parent), 2);
    DestroyWindow(parent);
}

// Full screen and preview: the window keeps the device size, the picture is its extent in 2x2
// blocks, and after every tick of a run the window shows the core's frame of that tick as
// blocks, cut at the edge: the whole picture first, then only the damage, which must keep it so.
TEST_F(SaverWindowScaleTest, EveryTickShowsTheCoresFrameAsBlocksOfTwo)
{
    const struct {
        const char* name;
        bool preview;
        int width, height;                // the window's client area
        int pictureWidth, pictureHeight;  // its extent in blocks of 2
    } cases[] = {
        {"full screen", false, kScreenWidth, kScreenHeight, 321, 241},
        {"preview", true, 201, 151, 101, 76},
    };
    const int ticks = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = Open(c.preview);
        ASSERT_NE(hwnd, nullptr);
        RECT client;
        GetClientRect(hwnd, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        EXPECT_EQ(g_pictureScale, 2);
        EXPECT_EQ(g_screenWidth, c.pictureWidth);
        EXPECT_EQ(g_screenHeight, c.pictureHeight);
        ASSERT_EQ(g_frameImage.GetWidth(), c.pictureWidth);
        ASSERT_EQ(g_frameImage.GetHeight(), c.pictureHeight);
        // A known seed instead of the time.
        SeedRandom15(4242);
        ResetSpiral();
        std::vector<std::uint64_t> shown;
        for (int tick = 0; tick < ticks; ++tick)
            shown.push_back(TickAndShoot(hwnd, c.width, c.height));
        Close();
        StartCoreFrame(c.pictureWidth, c.pictureHeight, 4242, g_frameMemory);
        for (int tick = 0; tick < ticks; ++tick) {
            StepCoreFrame(g_frameMemory);
            EXPECT_EQ(shown[tick], HashScaledImage(g_frameImage, 2, c.width, c.height))
                << "tick " << tick + 1;
        }
    }
}

// WM_DISPLAYCHANGE at scale 2: the window takes the virtual screen again, the picture its extent
// in blocks, and the frames after it, presented as blocks, are the core's after the same resize.
TEST_F(SaverWindowScaleTest, ADisplayChangeResizesThePictureInBlocksOfTwo)
{
    HWND hwnd = Open(false);
    ASSERT_NE(hwnd, nullptr);
    // The state of another layout: a smaller window and picture.
    SetWindowPos(hwnd, nullptr, 50, 40, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(StartCoreFrame(150, 100, 4242, g_frameMemory), 1);
    for (int i = 0; i < 20; ++i)
        SendMessageA(hwnd, WM_TIMER, 0, 0);

    EXPECT_EQ(SendMessageA(hwnd, WM_DISPLAYCHANGE, 24, MAKELPARAM(kScreenWidth, kScreenHeight)), 0);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    const RECT screen = {0, 0, kScreenWidth, kScreenHeight};
    EXPECT_TRUE(EqualRect(&rect, &screen));
    EXPECT_EQ(g_pictureScale, 2);
    EXPECT_EQ(g_screenWidth, 321);
    EXPECT_EQ(g_screenHeight, 241);
    std::vector<std::uint64_t> shown;
    for (int tick = 0; tick < 15; ++tick)
        shown.push_back(TickAndShoot(hwnd, kScreenWidth, kScreenHeight));
    Close();

    StartCoreFrame(150, 100, 4242, g_frameMemory);
    for (int i = 0; i < 20; ++i)
        StepCoreFrame(g_frameMemory);
    ResizeCoreFrame(321, 241, g_frameMemory);
    for (int tick = 0; tick < 15; ++tick) {
        StepCoreFrame(g_frameMemory);
        EXPECT_EQ(shown[tick], HashScaledImage(g_frameImage, 2, kScreenWidth, kScreenHeight))
            << "tick " << tick + 1 << " after the change";
    }
}

// The mouse rule counts device pixels on the screen, whatever the picture scale: a move of one
// or one and a half picture pixels (2 or 3 device pixels) on both axes does not close the saver,
// one of more than 3 device pixels does.
TEST_F(SaverWindowScaleTest, TheMouseRuleCountsDevicePixelsAtScale2)
{
    const struct {
        int dx, dy;
        bool closes;
    } cases[] = {
        {2, 2, false}, {3, 3, false}, {-3, -3, false}, {4, 3, false}, {3, 4, false},
        {4, 4, true},  {-4, -4, true}, {4, -4, true},  {10, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("moved by " + std::to_string(c.dx) + ", " + std::to_string(c.dy));
        g_mouseMoves = 0;
        HWND hwnd = Open(false);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_EQ(g_pictureScale, 2);
        for (int i = 0; i < 6; ++i)
            SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(600, 400));
        EXPECT_FALSE(TakeClose());
        SendMessageA(hwnd, WM_MOUSEMOVE, 0,
                     MAKELPARAM(kStartCursor.x + c.dx, kStartCursor.y + c.dy));
        EXPECT_EQ(TakeClose(), c.closes);
        Close();
    }
}

}  // namespace
