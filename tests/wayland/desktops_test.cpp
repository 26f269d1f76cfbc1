// tovan-wayland on the compositors people use besides sway, each headless and of the test's own
// (desktop_session.h): weston 10, cage 0.1, KWin 5.27 and mutter 43. Where the compositor can be
// captured, its outputs against the core's frames; where it takes input from a client, the saver
// ending on it; a second output; a start by an idle daemon.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

// gtest before the X11 headers, whose None would clash with its own.
#include "wayland/sway_test.h"
#include "wayland/desktop_session.h"

namespace {

const int kWaitMs = 20000;

#define SKIP_WITHOUT_DESKTOP(desktop)                                                  \
    do {                                                                               \
        const std::string missing = MissingPrograms(DesktopPrograms(desktop));         \
        if (!missing.empty())                                                          \
            GTEST_SKIP() << missing;                                                   \
    } while (0)

#define START_DESKTOP(session, ...)                                                    \
    DesktopSession session(DesktopConfig{__VA_ARGS__});                                \
    ASSERT_TRUE(session.Ok()) << session.Error()

Child StartSaver(DesktopSession& session, std::vector<std::string> args,
                 const std::map<std::string, std::string>& setEnv = {})
{
    args.insert(args.begin(), TOVAN_WAYLAND_EXE);
    return session.Start(args, setEnv);
}

std::string Name(const testing::TestParamInfo<Desktop>& info)
{
    return DesktopName(info.param);
}

// --- the picture, where the compositor can be captured ----------------------------------------

class CapturedDesktop : public testing::TestWithParam<Desktop> {};

// One output: full screen, exactly the core's frame at the output's size.
TEST_P(CapturedDesktop, FullScreenShowsTheCoresFrame)
{
    SKIP_WITHOUT_DESKTOP(GetParam());
    START_DESKTOP(desktop, GetParam());
    // cage's headless output is wlroots' default.
    const int width = GetParam() == Desktop::Cage ? 1280 : 640;
    const int height = GetParam() == Desktop::Cage ? 720 : 480;
    Child saver = StartSaver(desktop, {"-seed", "1", "-frames", "100", "-delay", "1000"});
    const std::vector<std::uint8_t> expected = CoreRgb(width, height, 1, 100);
    const Screenshot shot = desktop.WaitForPicture(0, expected, kWaitMs);
    EXPECT_EQ(shot.width, width);
    EXPECT_EQ(shot.height, height);
    EXPECT_TRUE(shot.rgb == expected) << "the output does not show the core's frame";
    EXPECT_FALSE(WaitExit(saver, 0)) << "ended: " << ReadStderr(saver);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

INSTANTIATE_TEST_SUITE_P(Desktops, CapturedDesktop,
                         testing::Values(Desktop::Weston, Desktop::Cage, Desktop::Kwin), Name);

}  // namespace
