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

#include "convert/picture_scale.h"
#include "saver_process.h"
#include "scaled_frame.h"
#include "core_frame.h"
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
        const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, access, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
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

// The seed and frame of the core whose frame, at the screen's extent in blocks of the scale, the
// shot shows: every seed of the seconds around the start, every frame count up to maxFrames.
// False for a shot that shows none (one can fall between the rows of a copy), and for a black
// one: the first frames of many seeds are black, so a black shot would name whichever seed came
// first, and the follower would then find none of the saver's later frames.
bool FindSeedAndFrame(std::uint64_t shot, int scale, std::time_t first, std::time_t last,
                      int maxFrames, unsigned* seed, int* frame)
{
    StartCoreFrame(ScaledExtent(kScreenWidth, scale), ScaledExtent(kScreenHeight, scale), 0);
    if (HashScaledImage(g_frameImage, scale, kScreenWidth, kScreenHeight) == shot)
        return false;
    for (std::time_t s = first - 2; s <= last + 2; ++s) {
        StartCoreFrame(ScaledExtent(kScreenWidth, scale), ScaledExtent(kScreenHeight, scale),
                       static_cast<unsigned>(s));
        for (int f = 1; f <= maxFrames; ++f) {
            StepCoreFrame();
            if (HashScaledImage(g_frameImage, scale, kScreenWidth, kScreenHeight) == shot) {
                *seed = static_cast<unsigned>(s);
                *frame = f;
                return true;
            }
        }
    }
    return false;
}

// The core run along with the saver from a known seed, to tell which frame a later shot shows.
class CoreFollower {
public:
    CoreFollower(int scale, unsigned seed, int frame) : scale_(scale), seed_(seed) { GoTo(frame); }

    // The frame the shot shows, the one found last or one of the `limit` after it; -1 for none.
    int Find(std::uint64_t shot, int limit)
    {
        const int from = frame_;
        for (int f = from; f <= from + limit; ++f) {
            if (f > frame_) {
                StepCoreFrame();
                frame_ = f;
            }
            if (HashScaledImage(g_frameImage, scale_, kScreenWidth, kScreenHeight) == shot)
                return f;
        }
        GoTo(from);
        return -1;
    }

private:
    void GoTo(int frame)
    {
        StartCoreFrame(ScaledExtent(kScreenWidth, scale_), ScaledExtent(kScreenHeight, scale_),
                       seed_);
        for (int f = 1; f <= frame; ++f)
            StepCoreFrame();
        frame_ = frame;
    }

    int scale_;
    unsigned seed_;
    int frame_ = 0;
};

bool ShootScreen(std::uint64_t* hash)
{
    XScreenShot shot;
    if (!ShootXScreen(&shot) || shot.width != kScreenWidth || shot.height != kScreenHeight)
        return false;
    *hash = HashShot(shot);
    return true;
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
// 168 (175 %) is 2, 192 is 2, 288 is 3. The saver's screen, shot again and again as it runs for
// forty ticks and more, shows the core's frames at that scale, one after the other: each tick's
// damage, presented as blocks, keeps the screen equal to the frame. (A shot that falls between
// the rows of a copy shows no frame; at least half of them must show one.)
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
        // A shot after some frames, so that the picture is not simply black, tells the seed;
        // the core then follows the saver, shot after shot, for at least forty ticks of damage.
        unsigned seed = 0;
        int firstFrame = -1;
        for (int attempt = 0; attempt < 10 && firstFrame < 0; ++attempt) {
            WaitPumping([&] { return GetTickCount() - startTick > 1000u + 300u * attempt; }, 5000);
            std::uint64_t shot = 0;
            ASSERT_TRUE(ShootScreen(&shot));
            const int maxFrames = static_cast<int>((GetTickCount() - startTick) / 50) + 40;
            FindSeedAndFrame(shot, c.scale, start, std::time(nullptr), maxFrames, &seed,
                             &firstFrame);
        }
        ASSERT_GE(firstFrame, 0) << "the screen shows no frame of the core at scale " << c.scale;
        CoreFollower core(c.scale, seed, firstFrame);
        int lastFrame = firstFrame;
        int shots = 0;
        int matched = 0;
        std::string list = std::to_string(firstFrame);
        while (lastFrame < firstFrame + 40 && shots < 60) {
            WaitPumping([] { return false; }, 200);
            std::uint64_t shot = 0;
            ASSERT_TRUE(ShootScreen(&shot));
            ++shots;
            const int frame = core.Find(shot, 200);
            list += " " + std::to_string(frame);
            if (frame >= 0) {
                ++matched;
                lastFrame = frame;
            }
        }
        std::printf("scale %d: seed %u, frames %s\n", c.scale, seed, list.c_str());
        EXPECT_GE(lastFrame, firstFrame + 40) << "frames shown: " << list;
        EXPECT_GE(2 * matched, shots) << "frames shown: " << list;
        ClickButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
        DWORD code = 1;
        EXPECT_TRUE(saver.WaitForExit(kEndMs, &code));
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
