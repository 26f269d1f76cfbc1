// The real tovan.scr, started through Wine as Windows starts it: the courses of the entry point,
// the full-screen window and the input that ends it, the guard against a second start, the
// preview inside a parent of ours, and the picture on the screen against the core's frames.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "frame_hash.h"
#include "image/dib_image.h"
#include "saver_process.h"
#include "core_frame.h"
#include "spiral/animation.h"
#include "test_support.h"

namespace {

const DWORD kStartMs = 20000;  // a cold Wine start of a program can take seconds
const DWORD kEndMs = 10000;
const DWORD FRAME_MS = 50;  // the saver's timer period

class SaverE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaverWindows().empty()) << "a saver from an earlier test still runs";
        // A foreground window of our own, as the control panel would be.
        foreground_ = CreateWindowExA(0, "STATIC", "control panel", WS_POPUP | WS_VISIBLE, 600,
                                      20, 100, 60, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(ControlPanelToTheFront());
        ASSERT_TRUE(PlaceCursor(400, 300));
    }
    void TearDown() override
    {
        DestroyWindow(foreground_);
        WaitPumping([] { return SaverWindows().empty(); }, kEndMs);
    }

    // Our window becomes the foreground window, as the control panel is when it starts a saver.
    bool ControlPanelToTheFront()
    {
        return BringToFront(foreground_, kEndMs);
    }

    // Keys go to the foreground window: the saver's, once its creation has activated it.
    static bool SaverInFront(HWND hwnd)
    {
        return WaitPumping([&] { return GetForegroundWindow() == hwnd; }, kEndMs);
    }

    HWND foreground_ = nullptr;
};

// Runs the saver with the switches to its end, watching for a window of its class meanwhile.
struct Course {
    bool ended = false;
    DWORD code = 12345;
    bool windowSeen = false;
};

Course RunToTheEnd(const std::string& switches)
{
    Course course;
    SaverProcess saver(switches);
    EXPECT_TRUE(saver.started());
    course.ended = WaitPumping([&] {
        if (!SaverWindows(saver.id()).empty())
            course.windowSeen = true;
        return !saver.Running();
    }, kStartMs);
    saver.WaitForExit(0, &course.code);
    return course;
}

TEST_F(SaverE2eTest, CoursesThatShowNothingEndAtOnceWithZero)
{
    for (const char* switches : {"", "/x", "abc", "/c", "-C 5", "/c:1234", "/s /c"}) {
        SCOPED_TRACE(std::string("switches \"") + switches + "\"");
        const Course course = RunToTheEnd(switches);
        EXPECT_TRUE(course.ended);
        EXPECT_EQ(course.code, 0u);
        EXPECT_FALSE(course.windowSeen);
    }
}

// What is in front when a preview starts.
enum class InFront {
    ControlPanel,  // our window, as the control panel would be
    Nothing,       // no foreground window at all
    Desktop,       // the desktop window itself, as in a Wine session where nothing else is in front
};

// A preview whose parent is no window, or the desktop window, shows the box of a failed
// creation, makes no window and ends with 0: numbers that name no window, the desktop window's
// number, and "/p" alone while there is no foreground window or the desktop is in front.
TEST_F(SaverE2eTest, PreviewWithoutAParentWindowOrUnderTheDesktopShowsItsMessageBoxAndEndsWithZero)
{
    const std::string desktop = std::to_string(reinterpret_cast<INT_PTR>(GetDesktopWindow()));
    const struct {
        std::string switches;
        InFront inFront;
    } cases[] = {{"/p 4095", InFront::ControlPanel}, {"/p 12345", InFront::ControlPanel},
                 {"/p", InFront::Nothing},           {"-P 0", InFront::Nothing},
                 {"/p", InFront::Desktop},           {"-P 0", InFront::Desktop},
                 {"/p " + desktop, InFront::ControlPanel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches + (c.inFront == InFront::Nothing   ? ", nothing in front"
                                   : c.inFront == InFront::Desktop ? ", the desktop in front"
                                                                   : ""));
        ASSERT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<INT_PTR>(4095))));
        ASSERT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<INT_PTR>(12345))));
        if (c.inFront == InFront::ControlPanel) {
            ASSERT_TRUE(ControlPanelToTheFront());
        } else {
            // Our control panel steps back; nothing else is there to take the foreground.
            ShowWindow(foreground_, SW_HIDE);
            ASSERT_TRUE(WaitPumping([] { return GetForegroundWindow() == nullptr; }, kEndMs));
            if (c.inFront == InFront::Desktop) {
                ASSERT_TRUE(BringToFront(GetDesktopWindow(), kEndMs));
                char className[16] = "";
                GetClassNameA(GetForegroundWindow(), className, sizeof className);
                ASSERT_STREQ(className, "#32769");
            }
        }
        SaverProcess saver(c.switches);
        bool windowSeen = false;
        HWND box = nullptr;
        WaitPumping([&] {
            // A child of the desktop is among the top-level windows too.
            windowSeen = windowSeen || !SaverWindows(saver.id()).empty();
            const std::vector<HWND> boxes = FindDialogs(L"初期化エラー");
            box = boxes.empty() ? nullptr : boxes[0];
            return box != nullptr || !saver.Running();
        }, kStartMs);
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_TRUE(WaitPumping([&] { return MessageBoxText(box) == L"ウィンドウが作成できません"; },
                                kEndMs));
        EXPECT_TRUE(PressDialogButton(box, IDOK, kEndMs));
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(windowSeen) << "a saver window was made";
        ShowWindow(foreground_, SW_SHOW);
    }
}

TEST_F(SaverE2eTest, FullScreenIsATopmostPopupCoveringTheScreenWithTheCursorHidden)
{
    for (const char* switches : {"/s", "-S", "/S 0", "abc-sxyz"}) {
        SCOPED_TRACE(switches);
        CURSORINFO cursor = {};
        cursor.cbSize = sizeof cursor;
        GetCursorInfo(&cursor);
        EXPECT_TRUE(cursor.flags & CURSOR_SHOWING) << "shown before the saver starts";
        ASSERT_TRUE(ControlPanelToTheFront());
        SaverProcess saver(switches);
        HWND hwnd = WaitForSaverWindow(saver, kStartMs);
        ASSERT_NE(hwnd, nullptr);
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        EXPECT_TRUE(style & WS_POPUP);
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_FALSE(style & WS_CHILD);
        EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
        RECT rect;
        GetWindowRect(hwnd, &rect);
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, ScreenWidth());
        EXPECT_EQ(rect.bottom, ScreenHeight());
        EXPECT_EQ(GetWindow(hwnd, GW_OWNER), foreground_) << "owned by the foreground window";
        char title[64] = "";
        GetWindowTextA(hwnd, title, sizeof title);
        EXPECT_STREQ(title, "Screen Saver");
        EXPECT_TRUE(WaitPumping([&] {
            GetCursorInfo(&cursor);
            return (cursor.flags & CURSOR_SHOWING) == 0;
        }, kEndMs)) << "the cursor is hidden";
        EXPECT_TRUE(SaverInFront(hwnd));
        PressKey('A');
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
    }
}

TEST_F(SaverE2eTest, AKeyALeftClickOrARightClickEndsItAndAMiddleClickDoesNot)
{
    const struct {
        const char* name;
        void (*give)();
    } inputs[] = {
        {"key A", [] { PressKey('A'); }},
        {"key Alt", [] { PressKey(VK_MENU); }},
        {"left click", [] { ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP); }},
        {"right click", [] { ClickButton(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP); }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        ASSERT_TRUE(ControlPanelToTheFront());
        SaverProcess saver("/s");
        HWND hwnd = WaitForSaverWindow(saver, kStartMs);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_TRUE(SaverInFront(hwnd));
        // A middle click first, which must leave it running; then the input under test.
        ClickButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
        DWORD code = 1;
        EXPECT_FALSE(saver.WaitForExit(500, &code)) << "a middle click ended it";
        input.give();
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
    }
}

TEST_F(SaverE2eTest, AClearMouseMovementEndsItAndASmallOneDoesNot)
{
    SaverProcess saver("/s");
    ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
    // Along one axis only, however far: never. The system merges moves that wait in the queue,
    // so the moves come one at a time, well past the six of the grace.
    DWORD code = 1;
    for (int i = 1; i <= 30; ++i) {
        MoveMouseTo(400 + 10 * i, 300);
        EXPECT_FALSE(saver.WaitForExit(30, &code)) << "moved along x only, " << 10 * i << " px";
    }
    // On both axes: it ends (the grace is long over).
    int i = 0;
    EXPECT_TRUE(WaitPumping([&] {
        ++i;
        MoveMouseTo(400 + 10 * (i % 2 + 1), 300 + 10 * (i % 2 + 1));
        return saver.WaitForExit(30, &code);
    }, kEndMs));
    EXPECT_EQ(code, 0u);
}

TEST_F(SaverE2eTest, WhileItRunsEverySecondStartEndsAtOnceWithZero)
{
    SaverProcess saver("/s");
    HWND hwnd = WaitForSaverWindow(saver, kStartMs);
    ASSERT_NE(hwnd, nullptr);
    const std::string preview = "/p " + std::to_string(reinterpret_cast<INT_PTR>(foreground_));
    for (const std::string& switches :
         std::vector<std::string>{"/s", "/S", "/c", "", "/a", "/x", preview}) {
        SCOPED_TRACE("second start with \"" + switches + "\"");
        const Course course = RunToTheEnd(switches);
        EXPECT_TRUE(course.ended);
        EXPECT_EQ(course.code, 0u);
        EXPECT_FALSE(course.windowSeen);
        EXPECT_EQ(SaverWindows(), std::vector<HWND>{hwnd});
    }
    EXPECT_TRUE(saver.Running());
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
}

// The frames the saver can have shown since it started: every seed of the seconds around its
// start, and every frame count up to the ticks that fit in the time it ran, plus slack.
bool IsAFrameOfTheCore(std::uint64_t shown, int width, int height, std::time_t first,
                       std::time_t last, int maxFrames, std::string* found)
{
    for (std::time_t seed = first - 2; seed <= last + 2; ++seed) {
        StartCoreFrame(width, height, static_cast<unsigned>(seed));
        for (int frame = 1; frame <= maxFrames; ++frame) {
            StepCoreFrame();
            if (HashImage(g_frameImage) == shown) {
                *found = "seed " + std::to_string(seed) + ", frame " + std::to_string(frame);
                return true;
            }
        }
    }
    return false;
}

// Captures the rectangle of the screen until it is a frame of the core, a few times, since a
// capture can fall between the rows of one copy.
void ExpectScreenShowsACoreFrame(int x, int y, int width, int height, std::time_t start,
                                 DWORD startTick)
{
    std::string found;
    bool matched = false;
    for (int attempt = 0; attempt < 5 && !matched; ++attempt) {
        // Let some frames be drawn, so the picture is not simply black.
        WaitPumping([&] { return GetTickCount() - startTick > 1000u + 300u * attempt; }, 5000);
        HDC screen = GetDC(nullptr);
        const std::uint64_t shown = HashOfDeviceContext(screen, x, y, width, height);
        ReleaseDC(nullptr, screen);
        const int maxFrames = static_cast<int>((GetTickCount() - startTick) / 50) + 40;
        matched = IsAFrameOfTheCore(shown, width, height, start, std::time(nullptr), maxFrames,
                                    &found);
    }
    EXPECT_TRUE(matched) << "the screen shows no frame the core renders for those seeds";
    if (matched)
        std::printf("matched %s\n", found.c_str());
}

TEST_F(SaverE2eTest, FullScreenPictureIsAFrameOfTheCore)
{
    const std::time_t start = std::time(nullptr);
    const DWORD startTick = GetTickCount();
    SaverProcess saver("/s");
    ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
    ExpectScreenShowsACoreFrame(0, 0, ScreenWidth(), ScreenHeight(), start, startTick);
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
}

// A topmost window of another program over part of the saver, then gone: within a tick or two
// the whole screen shows a frame of the core again, the uncovered part included.
TEST_F(SaverE2eTest, APartUncoveredAgainShowsTheFrameWithinATickOrTwo)
{
    const std::time_t start = std::time(nullptr);
    const DWORD startTick = GetTickCount();
    SaverProcess saver("/s");
    ASSERT_NE(WaitForSaverWindow(saver, kStartMs), nullptr);
    const int width = ScreenWidth();
    const int height = ScreenHeight();
    auto shoot = [&] {
        HDC screen = GetDC(nullptr);
        const std::uint64_t shown = HashOfDeviceContext(screen, 0, 0, width, height);
        ReleaseDC(nullptr, screen);
        return shown;
    };
    // Which seed the saver took, from a frame it shows; the core then follows it frame by frame.
    std::string found;
    bool matched = false;
    for (int attempt = 0; attempt < 5 && !matched; ++attempt) {
        WaitPumping([] { return false; }, 500);
        matched = IsAFrameOfTheCore(shoot(), width, height, start, std::time(nullptr),
                                    static_cast<int>((GetTickCount() - startTick) / 50) + 40,
                                    &found);
    }
    ASSERT_TRUE(matched) << "the screen shows no frame of the core";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE, "STATIC", "cover",
                                     WS_POPUP | WS_VISIBLE, 100 + 40 * round, 80, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(cover, nullptr);
        // The cover shows, in the grey of a static control.
        const POINT middle = {250 + 40 * round, 180};
        EXPECT_TRUE(WaitPumping([&] {
            HDC screen = GetDC(nullptr);
            const COLORREF seen = GetPixel(screen, middle.x, middle.y);
            ReleaseDC(nullptr, screen);
            return seen == GetSysColor(COLOR_3DFACE);
        }, kEndMs)) << "the cover never showed";
        WaitPumping([] { return false; }, 200);
        DestroyWindow(cover);
        const DWORD gone = GetTickCount();
        // Shots for two ticks after it went, then matched against the frames that follow.
        std::vector<std::uint64_t> shots;
        while (GetTickCount() - gone < 2 * FRAME_MS)
            shots.push_back(shoot());
        const int framesSince = static_cast<int>((GetTickCount() - startTick) / FRAME_MS) + 40;
        bool shown = false;
        for (int frame = 0; frame < framesSince && !shown; ++frame) {
            StepCoreFrame();
            const std::uint64_t hash = HashImage(g_frameImage);
            for (std::uint64_t shot : shots)
                shown = shown || shot == hash;
        }
        EXPECT_TRUE(shown) << "no frame of the core in " << shots.size() << " shots";
    }
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    DWORD code = 1;
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
}

TEST_F(SaverE2eTest, PreviewFillsItsParentIgnoresInputAndEndsWithIt)
{
    HWND parent = CreateWindowExA(0, "STATIC", "Display properties", WS_POPUP | WS_VISIBLE, 120,
                                  90, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    const int countBefore = [] {
        CURSORINFO c = {};
        c.cbSize = sizeof c;
        GetCursorInfo(&c);
        return static_cast<int>(c.flags & CURSOR_SHOWING);
    }();
    SaverProcess saver("/p " + std::to_string(reinterpret_cast<INT_PTR>(parent)));
    HWND child = nullptr;
    ASSERT_TRUE(WaitPumping([&] {
        child = FindWindowExA(parent, nullptr, "TOVAN.qzv", nullptr);
        return child != nullptr || !saver.Running();
    }, kStartMs));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(SaverWindows().empty()) << "the preview is no top-level window";
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);

    // The picture itself cannot be read back here: under Wine a child window of another
    // process draws into no surface that reaches the screen. The preview's frames at the
    // parent's size are checked in-process (saver_window_test.cpp).

    PlaceCursor(150, 120);
    PressKey('A');
    ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    ClickButton(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    for (int i = 0; i < 10; ++i)
        MoveMouseTo(150 + 15 * i, 120 + 10 * i);
    DWORD code = 1;
    EXPECT_FALSE(saver.WaitForExit(700, &code)) << "input ended the preview";
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof cursor;
    GetCursorInfo(&cursor);
    EXPECT_EQ(static_cast<int>(cursor.flags & CURSOR_SHOWING), countBefore);

    // The control panel ends the preview by destroying its window.
    DestroyWindow(parent);
    EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
    EXPECT_EQ(code, 0u);
}

}  // namespace

namespace {

// What the Display control panel reads from the file: the name as string 1, the icon, the
// version.
TEST(SaverResources, TheProgramCarriesItsNameIconAndVersion)
{
    HMODULE module = LoadLibraryExA(SAVER_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    char name[64] = "";
    EXPECT_GT(LoadStringA(module, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Tovan");
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)), nullptr)
        << "icon group 1";
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(SAVER_PROGRAM, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(SAVER_PROGRAM, 0, size, data.data()));
    char* description = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\FileDescription",
                               reinterpret_cast<void**>(&description), &length));
    EXPECT_STREQ(description, "Tovan");
}

}  // namespace
