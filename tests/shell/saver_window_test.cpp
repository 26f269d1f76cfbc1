// The saver window in the test's own process: class, styles and sizes, the message rules of
// SaverWndProc (which input posts WM_CLOSE), the mouse rule, the cursor's display count, the
// frame on the window, and the destruction.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/random15.h"
#include "core_frame.h"
#include "shell/render_frame.h"
#include "frame_hash.h"
#include "image/dib_image.h"
#include "shell/saver_globals.h"
#include "shell/saver_window.h"
#include "spiral/animation.h"
#include "spiral/spiral_state.h"
#include "test_support.h"

namespace {

const POINT kStartCursor = {300, 200};

class SaverWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hInstance = GetModuleHandleA(nullptr);
        g_hwndSaver = nullptr;
        g_passwordDepth = 0;
        g_mouseMoves = 0;
        ASSERT_TRUE(PlaceCursor(kStartCursor.x, kStartCursor.y));
        cursorCountBefore_ = CursorDisplayCount();
    }

    void TearDown() override
    {
        if (g_hwndSaver != nullptr && IsWindow(g_hwndSaver))
            DestroyWindow(g_hwndSaver);
        if (parent_ != nullptr)
            DestroyWindow(parent_);
        MSG message;
        while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
    }

    HWND OpenSaver()
    {
        g_saverMode = ModeSaver;
        g_hwndParent = nullptr;
        EXPECT_EQ(CreateSaverWindow(0), 0);
        return g_hwndSaver;
    }

    HWND OpenPreview(int width, int height)
    {
        parent_ = CreateWindowExA(0, "STATIC", "preview parent", WS_POPUP | WS_VISIBLE, 10, 10,
                                  width, height, nullptr, nullptr, g_hInstance, nullptr);
        EXPECT_NE(parent_, nullptr);
        g_saverMode = ModePreview;
        g_hwndParent = parent_;
        EXPECT_EQ(CreateSaverWindow(1), 0);
        return g_hwndSaver;
    }

    // Takes a posted WM_CLOSE off the queue; true if there was one.
    static bool TakeClose()
    {
        MSG message;
        return PeekMessageA(&message, g_hwndSaver, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0 &&
               message.message == WM_CLOSE;
    }

    // A destroyed saver window leaves the quit message behind, which Wine hands to any filter.
    static void DropQuit()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    void CloseCase(HWND hwnd)
    {
        DestroyWindow(hwnd);
        DropQuit();
        UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
        g_frameImage.Destroy();
        if (parent_ != nullptr) {
            DestroyWindow(parent_);
            parent_ = nullptr;
        }
    }

    static bool TakeQuit(WPARAM* code)
    {
        MSG message;
        if (!PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            return false;
        *code = message.wParam;
        return true;
    }

    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

    int cursorCountBefore_ = 0;
    HWND parent_ = nullptr;
};

TEST_F(SaverWindowTest, FullScreenWindowIsATopmostPopupOfTheScreensSize)
{
    HDC screen = GetDC(nullptr);
    const int width = GetDeviceCaps(screen, HORZRES);
    const int height = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(nullptr, screen);

    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    char name[64] = "";
    GetClassNameA(hwnd, name, sizeof name);
    EXPECT_STREQ(name, "TOVAN.qzv");
    GetWindowTextA(hwnd, name, sizeof name);
    EXPECT_STREQ(name, "Screen Saver");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)),
              static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, width);
    EXPECT_EQ(rect.bottom, height);
    // No DPI set in the prefix: the desktop's scale is 1, the picture the window's size.
    EXPECT_EQ(g_pictureScale, 1);
    EXPECT_EQ(g_screenWidth, width);
    EXPECT_EQ(g_screenHeight, height);
    EXPECT_EQ(g_frameImage.GetWidth(), width);
    EXPECT_EQ(g_frameImage.GetHeight(), height);
    EXPECT_EQ(g_frameImage.GetDepth(), 24);
    EXPECT_EQ(g_savedCursor.x, kStartCursor.x);
    EXPECT_EQ(g_savedCursor.y, kStartCursor.y);
    EXPECT_EQ(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND),
              reinterpret_cast<LONG_PTR>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetClassLongA(hwnd, GCL_STYLE), CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(CreateSaverWindow(0), 1) << "the class is registered once";
}

TEST_F(SaverWindowTest, PreviewIsAChildFillingItsParent)
{
    HWND hwnd = OpenPreview(200, 150);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetParent(hwnd), parent_);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)),
              static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    POINT origin = {0, 0};
    MapWindowPoints(hwnd, parent_, &origin, 1);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(g_pictureScale, 1);
    EXPECT_EQ(g_screenWidth, 200);
    EXPECT_EQ(g_screenHeight, 150);
    EXPECT_EQ(g_frameImage.GetWidth(), 200);
    EXPECT_EQ(g_frameImage.GetHeight(), 150);
    EXPECT_EQ(CursorDisplayCount(), cursorCountBefore_) << "the preview leaves the cursor alone";
}

// A parent that is no window: a number naming none, a window already destroyed, and none at all
// (what "/p" alone gives where there is no foreground window); and the desktop window (what "/p"
// alone gives where nothing else is in front). No window is made, not even the full-screen
// child that the platform may allow without a parent or under the desktop: the saver refuses
// before it asks the platform for anything, so not even its class is registered.
TEST_F(SaverWindowTest, PreviewWhoseParentIsNoWindowOrTheDesktopFails)
{
    HWND gone = CreateWindowExA(0, "STATIC", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                g_hInstance, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    const struct {
        const char* name;
        HWND parent;
    } cases[] = {
        {"0x7fff0", reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7fff0))},
        {"destroyed", gone},
        {"null", nullptr},
        {"the desktop window", GetDesktopWindow()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(!IsWindow(c.parent) || c.parent == GetDesktopWindow());
        g_saverMode = ModePreview;
        g_hwndParent = c.parent;
        g_hwndSaver = nullptr;
        EXPECT_EQ(CreateSaverWindow(1), 1);
        EXPECT_EQ(g_hwndSaver, nullptr);
        EXPECT_EQ(FindWindowA(SAVER_CLASS_NAME, nullptr), nullptr);
        WNDCLASSA registered;
        EXPECT_FALSE(GetClassInfoA(g_hInstance, SAVER_CLASS_NAME, &registered));
        if (g_hwndSaver != nullptr)
            DestroyWindow(g_hwndSaver);
        DropQuit();
        UnregisterClassA(SAVER_CLASS_NAME, g_hInstance);
    }
}

struct InputCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool closesSaver;
};

const InputCase kInputs[] = {
    {"WM_KEYDOWN", WM_KEYDOWN, 'A', true},
    {"WM_SYSKEYDOWN (Alt)", WM_SYSKEYDOWN, VK_MENU, true},
    {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, MK_LBUTTON, true},
    {"WM_RBUTTONDOWN", WM_RBUTTONDOWN, MK_RBUTTON, true},
    {"WM_MBUTTONDOWN", WM_MBUTTONDOWN, MK_MBUTTON, false},
    {"WM_LBUTTONUP", WM_LBUTTONUP, 0, false},
    {"WM_RBUTTONUP", WM_RBUTTONUP, 0, false},
    {"WM_LBUTTONDBLCLK", WM_LBUTTONDBLCLK, MK_LBUTTON, false},
    {"WM_KEYUP", WM_KEYUP, 'A', false},
    {"WM_CHAR", WM_CHAR, 'a', false},
    {"WM_ACTIVATE inactive", WM_ACTIVATE, WA_INACTIVE, false},
    {"WM_ACTIVATEAPP lost", WM_ACTIVATEAPP, FALSE, false},
};

TEST_F(SaverWindowTest, KeysAndLeftOrRightButtonsAskTheSaverToClose)
{
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    for (const InputCase& c : kInputs) {
        SCOPED_TRACE(c.name);
        const LRESULT result = SendMessageA(hwnd, c.message, c.wParam, At(5, 5));
        EXPECT_EQ(TakeClose(), c.closesSaver);
        if (c.closesSaver) {
            EXPECT_EQ(result, 0);
        }
        EXPECT_TRUE(IsWindow(hwnd));
    }
}

TEST_F(SaverWindowTest, PreviewIgnoresAllInput)
{
    HWND hwnd = OpenPreview(200, 150);
    ASSERT_NE(hwnd, nullptr);
    for (const InputCase& c : kInputs) {
        SCOPED_TRACE(c.name);
        SendMessageA(hwnd, c.message, c.wParam, At(5, 5));
        EXPECT_FALSE(TakeClose());
    }
    for (int i = 0; i < 20; ++i)
        SendMessageA(hwnd, WM_MOUSEMOVE, 0, At(150, 120));
    EXPECT_FALSE(TakeClose());
    EXPECT_EQ(CursorDisplayCount(), cursorCountBefore_);
}

TEST_F(SaverWindowTest, MouseMovesCloseOnlyFromTheSeventhAndOnlyWhenClearOnBothAxes)
{
    const struct {
        int dx, dy;
        bool closes;
    } cases[] = {
        {10, 0, false}, {0, 10, false}, {4, 4, true},   {3, 10, false}, {10, 3, false},
        {-4, -4, true}, {-3, -3, false}, {4, -4, true}, {-4, 4, true},  {200, 150, true},
        {0, 0, false},  {-300, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("moved by " + std::to_string(c.dx) + ", " + std::to_string(c.dy));
        // Each case as a new saver process starts it: no moves counted yet.
        g_mouseMoves = 0;
        HWND hwnd = OpenSaver();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(g_mouseMoves, 0);
        // The six moves of the grace close nothing, however far they go.
        for (int i = 0; i < 6; ++i) {
            SendMessageA(hwnd, WM_MOUSEMOVE, 0, At(700, 500));
            EXPECT_FALSE(TakeClose()) << "move " << i + 1;
        }
        const LRESULT result =
            SendMessageA(hwnd, WM_MOUSEMOVE, 0, At(kStartCursor.x + c.dx, kStartCursor.y + c.dy));
        EXPECT_EQ(TakeClose(), c.closes);
        if (c.closes) {
            EXPECT_EQ(result, 0);
        }
        CloseCase(hwnd);
    }
}

TEST_F(SaverWindowTest, MousePositionIsReadAsUnsigned16BitCoordinates)
{
    // x and y of 0xFFFF are 65535, not -1: 65135 and 65235 pixels from the saved cursor, whose
    // low 16 bits read as signed numbers are negative, so this move does not close the saver.
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    for (int i = 0; i < 6; ++i)
        SendMessageA(hwnd, WM_MOUSEMOVE, 0, At(0, 0));
    EXPECT_FALSE(TakeClose());
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(0xFFFF, 0xFFFF));
    EXPECT_FALSE(TakeClose());
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, At(0, 0));
    EXPECT_TRUE(TakeClose());
}

TEST_F(SaverWindowTest, FullScreenHidesTheCursorUntilDestroyedAndThenEndsTheLoop)
{
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(CursorDisplayCount(), cursorCountBefore_ - 1);
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);  // no password flag: it closes
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(CursorDisplayCount(), cursorCountBefore_);
    WPARAM code = 99;
    EXPECT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(g_frameImage.GetDepth(), 0);
    EXPECT_EQ(g_frameImage.GetLinePtr(0), nullptr);
}

TEST_F(SaverWindowTest, SystemCommandsAreSwallowed)
{
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    for (WPARAM command : {SC_CLOSE, SC_SCREENSAVE, SC_TASKLIST, SC_MOVE, SC_MINIMIZE, SC_KEYMENU}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, command, 0), 0);
        EXPECT_FALSE(TakeClose());
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_FALSE(IsIconic(hwnd));
    }
}

TEST_F(SaverWindowTest, TimerTicksArrive)
{
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    MSG message;
    EXPECT_TRUE(WaitUntil([&] {
        return PeekMessageA(&message, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE) != 0;
    }, 2000));
}

// Each WM_TIMER steps the animation and shows the frame: after n ticks the window shows, pixel
// for pixel, the core's frame n of the same seed, at the window's extent.
TEST_F(SaverWindowTest, EachTimerTickShowsTheNextFrameOfTheAnimation)
{
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "full screen");
        HWND hwnd = preview ? OpenPreview(200, 150) : OpenSaver();
        ASSERT_NE(hwnd, nullptr);
        const int width = g_screenWidth;
        const int height = g_screenHeight;
        // The window seeded the animation with the time; give it a known seed instead.
        SeedRandom15(4242);
        ResetSpiral();
        const int frames = 9;
        for (int i = 0; i < frames; ++i)
            SendMessageA(hwnd, WM_TIMER, 0, 0);
        HDC dc = GetDC(hwnd);
        const unsigned long long shown = HashOfDeviceContext(dc, 0, 0, width, height);
        ReleaseDC(hwnd, dc);
        CloseCase(hwnd);
        EXPECT_EQ(shown, HashImage(RenderCoreFrame(width, height, 4242, frames)));
        EXPECT_NE(shown, HashImage(RenderCoreFrame(width, height, 4242, frames - 1)));
    }
}

// Dispatches every message of this thread but the timer's for a while: what the system sends
// when windows come and go, and no further frame.
void PumpAllButTicks(DWORD ms)
{
    WaitUntil([] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
               PeekMessageA(&message, nullptr, WM_TIMER + 1, 0xFFFFFFFFu, PM_REMOVE))
            DispatchMessageA(&message);
        return false;
    }, ms);
}

// A part of the saver uncovered again shows the current frame at once, before any further tick
// (none is dispatched here): where a window over it goes away while frames go on beneath it, and
// where the system asks the saver to paint the uncovered part again (as Windows does where it
// keeps no copy of a covered window), whose erase blackens the whole window first.
TEST_F(SaverWindowTest, APartUncoveredAgainShowsTheFrameAtOnce)
{
    for (const bool invalidate : {false, true}) {
        for (const bool preview : {false, true}) {
            SCOPED_TRACE(std::string(invalidate ? "repainted" : "window gone") +
                         (preview ? ", preview" : ", full screen"));
            HWND hwnd = preview ? OpenPreview(200, 150) : OpenSaver();
            ASSERT_NE(hwnd, nullptr);
            const int width = g_screenWidth;
            const int height = g_screenHeight;
            SeedRandom15(4242);
            ResetSpiral();
            PumpAllButTicks(100);
            int frames = 0;
            for (; frames < 9; ++frames)
                SendMessageA(hwnd, WM_TIMER, 0, 0);
            RECT at;
            GetWindowRect(hwnd, &at);
            if (invalidate) {
                const RECT part = {30, 20, 150, 110};
                InvalidateRect(hwnd, &part, TRUE);
            } else {
                HWND cover = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "cover",
                                             WS_POPUP | WS_VISIBLE, at.left + 30, at.top + 20,
                                             120, 90, nullptr, nullptr, g_hInstance, nullptr);
                ASSERT_NE(cover, nullptr);
                PumpAllButTicks(100);
                for (; frames < 14; ++frames)
                    SendMessageA(hwnd, WM_TIMER, 0, 0);
                DestroyWindow(cover);
            }
            PumpAllButTicks(200);
            HDC dc = GetDC(hwnd);
            const unsigned long long window = HashOfDeviceContext(dc, 0, 0, width, height);
            ReleaseDC(hwnd, dc);
            HDC screenDc = GetDC(nullptr);
            const unsigned long long screen =
                HashOfDeviceContext(screenDc, at.left, at.top, width, height);
            ReleaseDC(nullptr, screenDc);
            CloseCase(hwnd);
            const unsigned long long frame = HashImage(RenderCoreFrame(width, height, 4242, frames));
            EXPECT_EQ(window, frame) << "the window";
            EXPECT_EQ(screen, frame) << "the screen";
        }
    }
}

TEST_F(SaverWindowTest, EraseBackgroundPaintsTheWindowBlack)
{
    HWND hwnd = OpenPreview(200, 150);
    ASSERT_NE(hwnd, nullptr);
    HDC dc = GetDC(hwnd);
    RECT all = {0, 0, 200, 150};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const unsigned long long white = HashOfDeviceContext(dc, 0, 0, 200, 150);
    EXPECT_NE(SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    const unsigned long long erased = HashOfDeviceContext(dc, 0, 0, 200, 150);
    ReleaseDC(hwnd, dc);
    g_frameImage.Create(200, 150, 24);  // all black
    EXPECT_NE(erased, white);
    EXPECT_EQ(erased, HashImage(g_frameImage));
}

// A window whose corner is not the screen's origin, as on a virtual screen that begins left of
// and above the primary monitor: the messages' client positions are measured from that corner,
// the saved cursor from the screen's origin, and the rule compares the two on the screen.
TEST_F(SaverWindowTest, MouseRuleComparesScreenPositionsWhereverTheWindowBegins)
{
    const POINT corner = {-640, -100};
    const struct {
        int dx, dy;  // from the saved cursor, on the screen
        bool closes;
    } cases[] = {
        {10, 0, false}, {0, 10, false}, {4, 4, true}, {3, 10, false}, {-4, -4, true},
        {0, 0, false},  {-300, 0, false}, {0, 250, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("moved by " + std::to_string(c.dx) + ", " + std::to_string(c.dy));
        g_mouseMoves = 0;
        HWND hwnd = OpenSaver();
        ASSERT_NE(hwnd, nullptr);
        RECT rect;
        GetWindowRect(hwnd, &rect);
        SetWindowPos(hwnd, nullptr, corner.x, corner.y, rect.right - rect.left + 1000,
                     rect.bottom - rect.top + 500, SWP_NOZORDER | SWP_NOACTIVATE);
        for (int i = 0; i < 6; ++i)
            SendMessageA(hwnd, WM_MOUSEMOVE, 0, At(0, 0));
        EXPECT_FALSE(TakeClose());
        SendMessageA(hwnd, WM_MOUSEMOVE, 0,
                     At(kStartCursor.x + c.dx - corner.x, kStartCursor.y + c.dy - corner.y));
        EXPECT_EQ(TakeClose(), c.closes);
        CloseCase(hwnd);
    }
}

// Every tick looks at the virtual screen; while it stays the one the window was fitted to, the
// ticks change nothing: the mouse rule goes on counting from where it began.
TEST_F(SaverWindowTest, TicksLeaveTheWindowAndTheMouseRuleAloneWhileTheVirtualScreenStays)
{
    const RECT screen = VirtualScreen();
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    g_mouseMoves = 5;
    g_savedCursor = {1, 2};
    for (int i = 0; i < 5; ++i)
        SendMessageA(hwnd, WM_TIMER, 0, 0);
    EXPECT_EQ(g_mouseMoves, 5);
    EXPECT_EQ(g_savedCursor.x, 1);
    EXPECT_EQ(g_savedCursor.y, 2);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_TRUE(EqualRect(&rect, &screen));
    EXPECT_EQ(g_frameImage.GetWidth(), screen.right - screen.left);
    EXPECT_EQ(g_frameImage.GetHeight(), screen.bottom - screen.top);
}

// WM_DISPLAYCHANGE: the full-screen window and its picture take the virtual screen again, the
// animation goes on where it was, and the mouse rule starts anew from the cursor's place. The
// preview stays as it is.
TEST_F(SaverWindowTest, DisplayChangeFitsTheFullScreenWindowAndPictureToTheVirtualScreen)
{
    const RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                         GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                         GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    HWND hwnd = OpenSaver();
    ASSERT_NE(hwnd, nullptr);
    // The state of another layout: a smaller screen at another place, moves counted, the
    // cursor saved elsewhere.
    SetWindowPos(hwnd, nullptr, 50, 40, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ResizeCoreFrame(300, 200, g_frameMemory);
    SeedRandom15(4242);
    ResetSpiral();
    for (int i = 0; i < 20; ++i)
        SendMessageA(hwnd, WM_TIMER, 0, 0);
    const Particle particle = g_particles[0];
    ASSERT_EQ(particle.live, 1);
    g_mouseMoves = 5;
    g_savedCursor = {1, 2};

    EXPECT_EQ(SendMessageA(hwnd, WM_DISPLAYCHANGE, 24, MAKELPARAM(800, 600)), 0);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_TRUE(EqualRect(&rect, &screen));
    EXPECT_EQ(g_screenWidth, screen.right - screen.left);
    EXPECT_EQ(g_screenHeight, screen.bottom - screen.top);
    EXPECT_EQ(g_frameImage.GetWidth(), screen.right - screen.left);
    EXPECT_EQ(g_frameImage.GetHeight(), screen.bottom - screen.top);
    EXPECT_EQ(g_particles[0].live, particle.live) << "the animation goes on";
    EXPECT_EQ(g_particles[0].x1, particle.x1);
    EXPECT_EQ(g_particles[0].y1, particle.y1);
    EXPECT_EQ(g_mouseMoves, 0);
    EXPECT_EQ(g_savedCursor.x, kStartCursor.x);
    EXPECT_EQ(g_savedCursor.y, kStartCursor.y);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(TakeClose());
    CloseCase(hwnd);

    hwnd = OpenPreview(200, 150);
    ASSERT_NE(hwnd, nullptr);
    SendMessageA(hwnd, WM_DISPLAYCHANGE, 24, MAKELPARAM(800, 600));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    EXPECT_EQ(g_screenWidth, 200);
    EXPECT_EQ(g_screenHeight, 150);
    EXPECT_EQ(g_frameImage.GetWidth(), 200);
}

}  // namespace
