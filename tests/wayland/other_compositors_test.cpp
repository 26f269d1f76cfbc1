// tovan-wayland on compositors other than sway, each headless and of the test's own: weston and
// cage show the core's frame exactly, KWin at scale 2 without a blended edge, and mutter, which
// announces the output manager before xdg_wm_base, runs it full screen.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// gtest before the sessions, whose X11 headers define None and the like.
#include "wayland/sway_test.h"

#include "wayland/cage_session.h"
#include "wayland/kwin_session.h"
#include "wayland/mutter_session.h"
#include "wayland/weston_session.h"

namespace {

const int kWaitMs = 20000;

#define START_SESSION(type, session, ...)                                               \
    type session(__VA_ARGS__);                                                          \
    ASSERT_TRUE(session.Ok()) << session.Error()

Child StartIn(HeadlessSession& session, const std::vector<std::string>& args,
              const std::string& log = "")
{
    std::string line = "exec " TOVAN_WAYLAND_EXE;
    for (const std::string& arg : args)
        line += " " + arg;
    if (!log.empty())
        line = "WAYLAND_DEBUG=1 " + line + " 2> " + log;
    return session.Start({"sh", "-c", line});
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Where a width x height RGB picture lies in a larger RGBA one, opaque and exact; false when it
// is nowhere.
bool Contains(const RgbaPicture& shot, const std::vector<std::uint8_t>& rgb, int width, int height)
{
    for (int y = 0; y + height <= shot.height; ++y)
        for (int x = 0; x + width <= shot.width; ++x) {
            bool same = true;
            for (int row = 0; row < height && same; ++row)
                for (int col = 0; col < width && same; ++col) {
                    const std::uint8_t* s =
                        &shot.rgba[(static_cast<std::size_t>(y + row) * shot.width + x + col) * 4];
                    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(row) * width + col) * 3];
                    same = s[0] == p[0] && s[1] == p[1] && s[2] == p[2] && s[3] == 255;
                }
            if (same)
                return true;
        }
    return false;
}

// weston copies the buffer's unused top byte into its output as alpha: a zero byte there made
// the picture transparent, and black in weston's screenshots.
TEST(WaylandWeston, FullScreenAndAWindowShowTheCoresFrame)
{
    SKIP_WITHOUT("weston", "weston-screenshooter");
    {
        START_SESSION(WestonSession, weston, 640, 480, 1);
        Child saver = StartIn(weston, {"-seed", "1", "-frames", "100", "-delay", "1000"});
        const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 1, 100);
        const RgbaPicture shot = weston.WaitForPicture(expected, kWaitMs);
        EXPECT_EQ(shot.width, 640);
        EXPECT_TRUE(OpaqueRgb(shot) == expected) << "full screen: not the core's frame, opaque";
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
    }
    {
        // 1280x960 device pixels at scale 2: the 640x480 picture in 2x2 blocks.
        START_SESSION(WestonSession, weston, 640, 480, 2);
        Child saver = StartIn(weston, {"-seed", "1", "-frames", "100", "-delay", "1000"});
        const std::vector<std::uint8_t> expected =
            EnlargeRgb(CoreRgb(640, 480, 1, 100), 640, 480, 2);
        const RgbaPicture shot = weston.WaitForPicture(expected, kWaitMs);
        EXPECT_EQ(shot.width, 1280);
        EXPECT_TRUE(OpaqueRgb(shot) == expected) << "scale 2: not the core's frame in 2x2 blocks";
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
    }
    {
        // The window, where the shell places it, with the shell's panel and background around.
        START_SESSION(WestonSession, weston, 1024, 768, 1);
        Child saver = StartIn(weston, {"-window", "-seed", "2", "-frames", "60", "-delay", "1000"});
        const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 2, 60);
        bool found = false;
        for (int waited = 0; waited < kWaitMs && !found; waited += 500) {
            found = Contains(weston.Grab(), expected, 640, 480);
            if (!found)
                SleepMs(500);
        }
        EXPECT_TRUE(found) << "the window does not show the core's frame";
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    }
}

// cage scans a full-screen surface out directly, and what it composes for a screenshot then is
// not brought up to date (weston-simple-damage at the output's size shows the same), so the
// saver's frames are checked while another client has the focus and cage composes the output:
// all of it but that client's 250x250 window at the top-left is the saver's picture.
TEST(WaylandCage, ItsCompositionShowsTheCoresFrame)
{
    SKIP_WITHOUT("cage", "grim", "weston-simple-shm");
    START_SESSION(CageSession, cage,
                  std::string(TOVAN_WAYLAND_EXE) +
                      " -seed 1 -frames 60 -delay 1000 & sleep 1; exec weston-simple-shm");
    const std::vector<std::uint8_t> expected = CoreRgb(1280, 720, 1, 60);
    auto outsideTheWindow = [](const std::vector<std::uint8_t>& rgb) {
        std::vector<std::uint8_t> out = rgb;
        for (int y = 0; y < 250 && !out.empty(); ++y)
            std::fill(out.begin() + (static_cast<std::ptrdiff_t>(y) * 1280) * 3,
                      out.begin() + (static_cast<std::ptrdiff_t>(y) * 1280 + 250) * 3, 0);
        return out;
    };
    std::vector<std::uint8_t> shown;
    for (int waited = 0; waited < kWaitMs; waited += 200) {
        const RgbaPicture shot = cage.Grab();
        shown = shot.width == 1280 && shot.height == 720 ? outsideTheWindow(OpaqueRgb(shot))
                                                         : std::vector<std::uint8_t>();
        if (shown == outsideTheWindow(expected))
            break;
        SleepMs(200);
    }
    EXPECT_TRUE(shown == outsideTheWindow(expected)) << "not the core's frame around the window";
}

// KWin enlarged a buffer of logical pixels with a smooth filter (8,002 colours where the picture
// has 568); now the saver draws the 2x2 blocks itself and KWin only copies them. Its screenshot
// is of the logical pixels: each block one pixel, the core's frame exactly.
TEST(WaylandKwin, AScaleTwoOutputShowsThePictureUnblended)
{
    SKIP_WITHOUT("dbus-run-session", "gdbus");
    if (access("/usr/bin/kwin_wayland", X_OK) != 0)
        GTEST_SKIP() << "not installed: kwin_wayland (scripts/install-deps.sh test installs it)";
    START_SESSION(KwinSession, kwin, 640, 480, 2);
    Child saver = StartIn(kwin, {"-seed", "1", "-frames", "100", "-delay", "1000"});
    const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 1, 100);
    std::vector<std::uint8_t> shown;
    for (int waited = 0; waited < kWaitMs && shown != expected; waited += 500) {
        SleepMs(500);
        shown = OpaqueRgb(kwin.Grab());
    }
    EXPECT_TRUE(shown == expected) << "not the core's frame (blended, or not shown)";
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

// mutter announces zxdg_output_manager_v1 before xdg_wm_base: a surface made at the output
// manager's announcement had no xdg_wm_base to come from (SIGSEGV at once).
TEST(WaylandMutter, RunsFullScreenAndInAWindow)
{
    SKIP_WITHOUT("mutter", "dbus-run-session");
    START_SESSION(MutterSession, mutter, 640, 480);
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "-window" : "full screen");
        const std::string log = mutter.Out() + (window ? "/window.log" : "/full.log");
        std::vector<std::string> args = {"-seed", "1", "-delay", "20000"};
        if (window)
            args.push_back("-window");
        Child saver = StartIn(mutter, args, log);
        SleepMs(3000);
        EXPECT_FALSE(WaitExit(saver, 0)) << "it ended, status " << saver.status;
        // It shows frames: buffers attached, one after another.
        EXPECT_GT(Count(ReadText(log), ".attach(wl_buffer@"), 20);
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0);
    }
}

}  // namespace
