// The real tovan.scr on a screen of 641x481 whose prefix sets the desktop's DPI (LogPixels): the
// X screen, shot from the X side, shows the core's frame at the screen's extent in blocks of the
// picture scale, each pixel an s x s block, the last column and row of blocks cut. No DPI set is
// scale 1, the picture as it always was.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "convert/picture_scale.h"
#include "saver_process.h"
#include "scaled_frame.h"
#include "spiral/animation.h"
#include "test_support.h"
#include "x_display.h"

namespace {

const DWORD kStartMs = 20000;  // a cold Wine start of a program can take seconds
const DWORD kEndMs = 10000;
const int kScreenWidth = 641;  // the environment's Xvfb screen
const int kScreenHeight = 481;
const char kDesktopKey[] = "Control Panel\\Desktop";

// The prefix's DPI for the programs started in the scope (each reads it as it starts); none for
// 0. What was there comes back afterwards.
class ScopedLogPixels {
public:
    explicit ScopedLogPixels(DWORD dpi)
    {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof old_;
        had_ = RegQueryValueExA(key, "LogPixels", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
        if (dpi == 0)
            RegDeleteValueA(key, "LogPixels");
        else
            RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                           sizeof dpi);
        RegCloseKey(key);
    }
    ~ScopedLogPixels()
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        if (had_)
            RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_),
                           sizeof old_);
        else
            RegDeleteValueA(key, "LogPixels");
        RegCloseKey(key);
    }

private:
    DWORD old_ = 0;
    bool had_ = false;
};

// Which frame of the core each shot shows, at the screen's extent in blocks of the scale: every
// seed of the seconds around the start, every frame count up to maxFrames. -1 for a shot that
// shows none (one can fall between the rows of a copy).
std::vector<int> FramesShown(const std::vector<std::uint64_t>& shots, int scale, std::time_t first,
                             std::time_t last, int maxFrames, std::string* seedFound)
{
    const int width = ScaledExtent(kScreenWidth, scale);
    const int height = ScaledExtent(kScreenHeight, scale);
    std::vector<int> frames(shots.size(), -1);
    for (std::time_t seed = first - 2; seed <= last + 2; ++seed) {
        StartAnimation(width, height, static_cast<unsigned>(seed));
        bool any = false;
        for (int frame = 1; frame <= maxFrames; ++frame) {
            StepAndDrawFrame();
            const std::uint64_t hash = HashScaledImage(g_frameImage, scale, kScreenWidth, kScreenHeight);
            for (std::size_t i = 0; i < shots.size(); ++i) {
                if (shots[i] == hash) {
                    frames[i] = frame;
                    any = true;
                }
            }
        }
        if (any) {
            *seedFound = std::to_string(seed);
            return frames;
        }
    }
    return frames;
}

class SaverScaleE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SaverWindows().empty()) << "a saver from an earlier test still runs";
        ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), kScreenWidth);
        ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), kScreenHeight);
        ASSERT_TRUE(PlaceCursor(320, 240));
    }
    void TearDown() override
    {
        WaitPumping([] { return SaverWindows().empty(); }, kEndMs);
    }
};

// The DPI and the scale it gives: none set and 96 are 1x, 120 and 144 (125 % and 150 %) stay 1,
// 168 (175 %) is 2, 192 is 2, 288 is 3. The saver's screen, shot several times as it runs, shows
// frames of the core at that scale, and later shots later frames: each tick's damage, presented
// as blocks, keeps the screen equal to the frame.
TEST_F(SaverScaleE2eTest, TheScreenShowsTheCoresFrameInBlocksOfTheDesktopsScale)
{
    const struct {
        DWORD logPixels;  // 0: none set
        int scale;
    } cases[] = {{0, 1}, {96, 1}, {144, 1}, {168, 2}, {192, 2}, {288, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("LogPixels " + std::to_string(c.logPixels));
        const ScopedLogPixels dpi(c.logPixels);
        const std::time_t start = std::time(nullptr);
        const DWORD startTick = GetTickCount();
        SaverProcess saver("/s");
        HWND hwnd = WaitForSaverWindow(saver, kStartMs);
        ASSERT_NE(hwnd, nullptr);
        RECT rect;
        GetWindowRect(hwnd, &rect);
        EXPECT_EQ(rect.right - rect.left, kScreenWidth) << "the window covers the screen";
        EXPECT_EQ(rect.bottom - rect.top, kScreenHeight);
        // Shots from the first second on, so that the picture is not simply black, over two
        // seconds: some forty ticks of damage.
        std::vector<std::uint64_t> shots;
        for (int i = 0; i < 6; ++i) {
            WaitPumping([&] { return GetTickCount() - startTick > 1000u + 400u * i; }, 5000);
            XScreenShot shot;
            ASSERT_TRUE(ShootXScreen(&shot));
            ASSERT_EQ(shot.width, kScreenWidth);
            ASSERT_EQ(shot.height, kScreenHeight);
            shots.push_back(HashShot(shot));
        }
        const int maxFrames = static_cast<int>((GetTickCount() - startTick) / 50) + 40;
        std::string seed;
        const std::vector<int> frames =
            FramesShown(shots, c.scale, start, std::time(nullptr), maxFrames, &seed);
        int matched = 0;
        int firstFrame = -1;
        int lastFrame = -1;
        std::string list;
        for (int frame : frames) {
            list += " " + std::to_string(frame);
            if (frame < 0)
                continue;
            ++matched;
            if (firstFrame < 0)
                firstFrame = frame;
            EXPECT_GE(frame, lastFrame) << "a later shot shows an earlier frame";
            lastFrame = frame;
        }
        std::printf("scale %d: seed %s, frames%s\n", c.scale, seed.c_str(), list.c_str());
        EXPECT_GE(matched, 4) << "frames shown:" << list;
        EXPECT_GE(lastFrame - firstFrame, 20) << "frames shown:" << list;
        ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
