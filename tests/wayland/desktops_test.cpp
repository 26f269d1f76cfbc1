// tovan-wayland on the compositors people use besides sway, each headless and of the test's own
// (desktop_session.h): weston 10, cage 0.1, KWin 5.27 and mutter 43. Where the compositor can be
// captured, its outputs against the core's frames: full screen, a window, scale 2, cage's
// composition; where it takes input from a client, the saver ending on it; a second output; a
// start by an idle daemon; KWin's lock over it.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "wait_until.h"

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

// A desktop that can be captured: mutter's screen casts need PipeWire and GStreamer too.
DesktopConfig Captured(Desktop desktop, std::vector<DesktopOutput> outputs = {{640, 480}})
{
    DesktopConfig config{desktop, outputs};
    config.capture = true;
    return config;
}

#define SKIP_WITHOUT_CAPTURE(desktop)                                                  \
    do {                                                                               \
        SKIP_WITHOUT_DESKTOP(desktop);                                                 \
        if ((desktop) == Desktop::Mutter) {                                            \
            const std::string missing = MissingPrograms(MutterCapturePrograms());      \
            if (!missing.empty())                                                      \
                GTEST_SKIP() << missing;                                               \
            if (MutterCaptureProgram().empty())                                        \
                GTEST_SKIP() << "not installed at build time: libglib2.0-dev";          \
        }                                                                              \
    } while (0)

// Where a width x height RGB picture lies in a larger one, exactly; false when it is nowhere.
bool Contains(const Screenshot& shot, const std::vector<std::uint8_t>& rgb, int width, int height)
{
    if (shot.rgb.size() != static_cast<std::size_t>(shot.width) * shot.height * 3)
        return false;
    for (int y = 0; y + height <= shot.height; ++y)
        for (int x = 0; x + width <= shot.width; ++x) {
            bool same = true;
            for (int row = 0; row < height && same; ++row)
                same = std::equal(
                    rgb.begin() + static_cast<std::ptrdiff_t>(row) * width * 3,
                    rgb.begin() + static_cast<std::ptrdiff_t>(row + 1) * width * 3,
                    shot.rgb.begin() + (static_cast<std::ptrdiff_t>(y + row) * shot.width + x) * 3);
            if (same)
                return true;
        }
    return false;
}

// One output: full screen, exactly the core's frame at the output's size. (mutter announces
// zxdg_output_manager_v1 before xdg_wm_base: a surface made at the output manager's announcement
// had no xdg_wm_base to come from, SIGSEGV at once. weston copies the buffer's unused top byte
// into its output as alpha: a zero byte there made the picture transparent.)
TEST_P(CapturedDesktop, FullScreenShowsTheCoresFrame)
{
    SKIP_WITHOUT_CAPTURE(GetParam());
    DesktopSession desktop(Captured(GetParam()));
    ASSERT_TRUE(desktop.Ok()) << desktop.Error();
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

// -window: its 640x480 picture where the compositor places the window, with whatever the
// desktop draws around it (weston's panel and background, KWin's frame).
TEST_P(CapturedDesktop, AWindowShowsTheCoresFrame)
{
    SKIP_WITHOUT_CAPTURE(GetParam());
    DesktopSession desktop(Captured(GetParam(), {{1024, 768}}));
    ASSERT_TRUE(desktop.Ok()) << desktop.Error();
    Child saver =
        StartSaver(desktop, {"-window", "-seed", "2", "-frames", "60", "-delay", "1000"});
    const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 2, 60);
    EXPECT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs),
                          [&] { return Contains(desktop.Grab(0), expected, 640, 480); }, 200ms))
        << "the window does not show the core's frame";
    EXPECT_FALSE(WaitExit(saver, 0)) << "ended: " << ReadStderr(saver);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

// cage's picture is checked by CageDesktop.ItsCompositionShowsTheCoresFrame: a full-screen
// surface that cage scans out is not brought up to date in what grim captures.
INSTANTIATE_TEST_SUITE_P(Desktops, CapturedDesktop,
                         testing::Values(Desktop::Weston, Desktop::Kwin, Desktop::Mutter), Name);

// An output at scale 2: tovan draws each picture pixel as a 2x2 block itself, so the compositor
// only copies them. (KWin enlarged a buffer of logical pixels with a smooth filter: 8,002 colours
// where the picture has 568.) Both screenshots have the 1280x960 device pixels: the core's frame
// in exact 2x2 blocks.
class ScaledDesktop : public testing::TestWithParam<Desktop> {};

TEST_P(ScaledDesktop, AScaleTwoOutputShowsThePictureUnblended)
{
    SKIP_WITHOUT_CAPTURE(GetParam());
    DesktopConfig config = Captured(GetParam());
    config.scale = 2;
    DesktopSession desktop(config);
    ASSERT_TRUE(desktop.Ok()) << desktop.Error();
    Child saver = StartSaver(desktop, {"-seed", "1", "-frames", "100", "-delay", "1000"});
    const std::vector<std::uint8_t> expected = EnlargeRgb(CoreRgb(640, 480, 1, 100), 640, 480, 2);
    const Screenshot shot = desktop.WaitForPicture(0, expected, kWaitMs);
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 960);
    EXPECT_TRUE(shot.rgb == expected) << "not the core's frame in 2x2 blocks (blended, or not shown)";
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScaledDesktop, testing::Values(Desktop::Weston, Desktop::Kwin),
                         Name);

// RGB with the 250x250 square at the top-left of a `width`-wide picture made black: where another
// client's window covers the saver's picture.
std::vector<std::uint8_t> OutsideTheWindow(std::vector<std::uint8_t> rgb, int width)
{
    for (int y = 0; y < 250 && rgb.size() >= static_cast<std::size_t>(250) * width * 3; ++y)
        std::fill(rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                  rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + 250) * 3, 0);
    return rgb;
}

// Whether the WAYLAND_DEBUG log `log` shows a buffer attached and committed.
bool CommittedABuffer(const std::string& log)
{
    std::ifstream in(log);
    bool attached = false;
    for (std::string line; std::getline(in, line);) {
        attached = attached || line.find(".attach(wl_buffer@") != std::string::npos;
        if (attached && line.find(".commit()") != std::string::npos)
            return true;
    }
    return false;
}

// cage scans a full-screen surface out directly, and what it composes for a screenshot then is
// not brought up to date (weston-simple-damage at the output's size shows the same), so the
// saver's frames are checked while another client has the focus and cage composes the output:
// all of it but that client's 250x250 window at the top-left is the saver's picture. cage
// focuses the surface mapped last: the other client starts once the saver has shown a buffer.
TEST(CageDesktop, ItsCompositionShowsTheCoresFrame)
{
    SKIP_WITHOUT_DESKTOP(Desktop::Cage);
    SKIP_WITHOUT("weston-simple-shm");
    START_DESKTOP(cage, Desktop::Cage);
    const std::string log = cage.Out() + "/saver.log";
    Child saver = cage.Start({"sh", "-c",
                              std::string("WAYLAND_DEBUG=1 exec ") + TOVAN_WAYLAND_EXE +
                                  " -seed 1 -frames 60 -delay 1000 2> " + log});
    ASSERT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs), [&] { return CommittedABuffer(log); }))
        << "the saver showed nothing";
    Child other = cage.Start({"weston-simple-shm"});
    const std::vector<std::uint8_t> expected = OutsideTheWindow(CoreRgb(1280, 720, 1, 60), 1280);
    std::vector<std::uint8_t> shown;
    WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
        const Screenshot shot = cage.Grab(0);
        shown = shot.width == 1280 && shot.height == 720 ? OutsideTheWindow(shot.rgb, 1280)
                                                         : std::vector<std::uint8_t>();
        return shown == expected;
    }, 200ms);
    EXPECT_TRUE(shown == expected) << "not the core's frame around the window";
    EXPECT_TRUE(StopChild(other, SIGTERM, 5000));
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0);
}

// The words of the KDE unit's ExecStart line, its three minutes made one second and its saver
// `saver`.
std::vector<std::string> KdeUnitLine(const std::string& saver)
{
    std::ifstream unit(TOVAN_KDE_IDLE_UNIT);
    std::vector<std::string> line;
    for (std::string text; std::getline(unit, text);)
        if (text.rfind("ExecStart=", 0) == 0) {
            std::istringstream words(text.substr(10));
            for (std::string word; words >> word;)
                line.push_back(word == "180" ? "1" : word == "/usr/bin/tovan-wayland" ? saver : word);
        }
    return line;
}

// The savers an idle daemon started (swayidle starts them detached from itself).
void EndSavers(DesktopSession& desktop)
{
    for (pid_t pid : desktop.Programs("tovan-wayland"))
        kill(pid, SIGTERM);
}

const int kKeyA = 30;  // evdev

// --- a second output ------------------------------------------------------------------------

// Two outputs side by side: each shows its rectangle of one picture across both. (weston 10's
// headless backend makes one output; cage 0.1 lays every full-screen surface over the whole
// layout from its top-left, so that the second surface hides the first.)
class TwoOutputDesktop : public testing::TestWithParam<Desktop> {};

TEST_P(TwoOutputDesktop, ShowTheirRectanglesOfOnePicture)
{
    SKIP_WITHOUT_CAPTURE(GetParam());
    // KWin's virtual outputs all take --width/--height; mutter's virtual monitors each their own,
    // laid left to right.
    const std::vector<DesktopOutput> outputs =
        GetParam() == Desktop::Kwin ? std::vector<DesktopOutput>{{640, 480}, {640, 480}}
                                    : std::vector<DesktopOutput>{{640, 480}, {320, 240}};
    DesktopSession desktop(Captured(GetParam(), outputs));
    ASSERT_TRUE(desktop.Ok()) << desktop.Error();
    const int width = outputs[0].width + outputs[1].width;
    const int height = std::max(outputs[0].height, outputs[1].height);
    Child saver = StartSaver(desktop, {"-seed", "2", "-frames", "80", "-delay", "1000"});
    const std::vector<std::uint8_t> picture = CoreRgb(width, height, 2, 80);
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // for both outputs
    for (int index = 0, x = 0; index < 2; x += outputs[index].width, ++index) {
        SCOPED_TRACE("output " + std::to_string(index));
        const DesktopOutput& output = outputs[index];
        const std::vector<std::uint8_t> expected =
            CropRgb(picture, width, x, 0, output.width, output.height);
        const Screenshot shot = desktop.WaitForPicture(index, expected, MsLeft(deadline));
        EXPECT_EQ(shot.width, output.width);
        EXPECT_EQ(shot.height, output.height);
        EXPECT_TRUE(shot.rgb == expected) << "not its rectangle of the picture";
    }
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

INSTANTIATE_TEST_SUITE_P(Desktops, TwoOutputDesktop, testing::Values(Desktop::Kwin, Desktop::Mutter),
                         Name);

// swayidle speaks KDE's idle protocol (org_kde_kwin_idle), which cage and KWin offer (weston 10
// offers clients none). KWin runs here with its permission checks, as in a user's session. On
// cage, a second client has the focus once the saver runs, so that cage composes the output
// (see CageDesktop.ItsCompositionShowsTheCoresFrame) and grim sees the saver around its window.
class IdleDesktop : public testing::TestWithParam<Desktop> {};

TEST_P(IdleDesktop, SwayidleStartsTheSaverWhenIdle)
{
    SKIP_WITHOUT_DESKTOP(GetParam());
    if (GetParam() == Desktop::Cage)
        SKIP_WITHOUT("weston-simple-shm");
    SKIP_WITHOUT("swayidle");
    DesktopConfig config{GetParam()};
    config.trustClients = false;
    DesktopSession desktop(config);
    ASSERT_TRUE(desktop.Ok()) << desktop.Error();
    const int width = GetParam() == Desktop::Cage ? 1280 : 640;
    const int height = GetParam() == Desktop::Cage ? 720 : 480;
    std::string saver = std::string(TOVAN_WAYLAND_EXE) + " -seed 4 -frames 60 -delay 1000";
    // On cage, its log tells when it has shown a buffer, after which the other client comes.
    const std::string log = desktop.Out() + "/saver.log";
    if (GetParam() == Desktop::Cage)
        saver = "WAYLAND_DEBUG=1 exec " + saver + " 2> " + log;
    // On KWin, the line of the unit a KDE user enables (idle/tovan-kde-idle.service), with a
    // second for its three minutes and the saver at a seed and frame count of the test's.
    std::vector<std::string> line = {"swayidle", "timeout", "1", saver};
    if (GetParam() == Desktop::Kwin)
        line = KdeUnitLine(saver);
    ASSERT_EQ(line.size(), 4u) << "no ExecStart in " << TOVAN_KDE_IDLE_UNIT;
    Child idle = desktop.Start(line);
    std::vector<std::uint8_t> expected = CoreRgb(width, height, 4, 60);
    Child other;
    auto shown = [&desktop, &other, &expected, width]() {
        Screenshot shot = desktop.Grab(0);
        if (other.pid > 0 && shot.rgb.size() == expected.size())
            for (int y = 0; y < 250; ++y)
                std::fill(shot.rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                          shot.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + 250) * 3, 0);
        return shot.rgb;
    };
    if (GetParam() == Desktop::Cage) {
        ASSERT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs),
                              [&] { return CommittedABuffer(log); }))
            << "no saver after a second idle: " << ReadStderr(idle);
        other = desktop.Start({"weston-simple-shm"});
        for (int y = 0; y < 250; ++y)
            std::fill(expected.begin() + static_cast<std::ptrdiff_t>(y) * width * 3,
                      expected.begin() + (static_cast<std::ptrdiff_t>(y) * width + 250) * 3, 0);
    }
    std::vector<std::uint8_t> rgb;
    auto restart = std::chrono::steady_clock::now() + 3s;
    WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
        if ((rgb = shown()) == expected)
            return true;
        // Should cage still focus the saver's surface, the other client, started anew, takes
        // the focus back.
        if (other.pid > 0 && std::chrono::steady_clock::now() >= restart) {
            StopChild(other, SIGTERM, 5000);
            other = desktop.Start({"weston-simple-shm"});
            restart = std::chrono::steady_clock::now() + 3s;
        }
        return false;
    }, 200ms);
    EXPECT_TRUE(rgb == expected) << "not the saver's picture after a second idle: "
                                 << ReadStderr(idle);
    if (other.pid > 0)
        StopChild(other, SIGTERM, 5000);
    EXPECT_TRUE(StopChild(idle, SIGTERM, 5000));
    EndSavers(desktop);
}

// The KDE unit's line on KWin, through a nudge and a key: a nudge too small to end the saver
// makes the session active, and once it is idle again swayidle starts a copy, which ends at once
// (one saver a display); the first goes on. A key ends it, and the next idle time brings a new one.
TEST(KwinDesktop, TheKdeUnitsLineShowsOneSaverAtATime)
{
    SKIP_WITHOUT_DESKTOP(Desktop::Kwin);
    SKIP_WITHOUT("swayidle");
    if (KwinInputProgram().empty())
        GTEST_SKIP() << "not installed at build time: plasma-wayland-protocols";
    START_DESKTOP(kwin, Desktop::Kwin);
    // Each start of the saver counted, and what it sends logged.
    const std::string starts = kwin.Out() + "/starts", log = kwin.Out() + "/saver.log";
    const std::vector<std::string> line =
        KdeUnitLine("echo >> " + starts + "; WAYLAND_DEBUG=1 exec " TOVAN_WAYLAND_EXE " 2>> " + log);
    auto startsSoFar = [&starts] {
        std::ifstream in(starts);
        int n = 0;
        for (std::string text; std::getline(in, text);)
            ++n;
        return n;
    };
    ASSERT_EQ(line.size(), 4u) << "no ExecStart in " << TOVAN_KDE_IDLE_UNIT;
    Child idle = kwin.Start(line);
    auto waitForSaver = [&kwin](pid_t other) -> pid_t {
        pid_t found = 0;
        WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
            for (pid_t pid : kwin.Programs("tovan-wayland"))
                if (pid != other)
                    found = pid;
            return found != 0;
        });
        return found;
    };
    const pid_t first = waitForSaver(0);
    ASSERT_NE(first, 0) << "no saver: " << ReadStderr(idle);
    // Mapped, so that it has the pointer's focus.
    ASSERT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs), [&] { return CommittedABuffer(log); }));
    ASSERT_TRUE(kwin.Input({"move", "1", "0"}, first, log));
    EXPECT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs), [&] { return startsSoFar() >= 2; }))
        << "no second start after the nudge and the next idle time";
    EXPECT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
        return kwin.Programs("tovan-wayland") == std::vector<pid_t>{first};
    })) << "the copy did not end, or the first saver did";
    ASSERT_TRUE(kwin.Input({"key", std::to_string(kKeyA)}, first, log));
    EXPECT_TRUE(WaitUntil(std::chrono::milliseconds(kWaitMs), [&] { return kill(first, 0) != 0; }))
        << "the key did not end the saver";
    EXPECT_NE(waitForSaver(first), 0) << "no saver after the next idle time";
    EXPECT_TRUE(StopChild(idle, SIGTERM, 5000));
    EndSavers(kwin);
}

// --- the lock over it -------------------------------------------------------------------------

// KWin's lock screen (kscreenlocker, inside KWin) locks over the running saver, which goes on
// under it. Plasma locks at its own idle time; here the lock is asked for on the bus, as
// loginctl lock-session has it done. While locked, KWin draws the lock screen alone and refuses
// screenshots, so the lock is told by the bus and by the greeter KWin starts.
TEST(KwinDesktop, ItsLockScreenLocksOverTheSaver)
{
    SKIP_WITHOUT_DESKTOP(Desktop::Kwin);
    DesktopConfig config{Desktop::Kwin};
    config.lockScreen = true;
    DesktopSession kwin(config);
    ASSERT_TRUE(kwin.Ok()) << kwin.Error();
    Child saver = StartSaver(kwin, {"-seed", "5", "-frames", "30", "-delay", "1000"});
    const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 5, 30);
    ASSERT_TRUE(kwin.WaitForPicture(0, expected, kWaitMs).rgb == expected) << "no saver";
    const std::vector<std::string> screensaver = {"gdbus", "call", "--session", "--dest",
                                                  "org.freedesktop.ScreenSaver", "--object-path",
                                                  "/ScreenSaver", "--method"};
    auto call = [&](const std::string& method, std::string* out = nullptr) {
        std::vector<std::string> args = screensaver;
        args.push_back("org.freedesktop.ScreenSaver." + method);
        return kwin.Run(args, out);
    };
    ASSERT_EQ(call("Lock"), 0);
    std::string active;
    WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
        call("GetActive", &active);
        return active == "(true,)\n";
    }, 100ms);
    EXPECT_EQ(active, "(true,)\n") << "not locked";
    EXPECT_FALSE(DescendantsNamed(kwin.Pid(), "kscreenlocker_g").empty()) << "no lock screen";
    EXPECT_FALSE(WaitExit(saver, 1000)) << "the saver did not live on under the lock: "
                                        << ReadStderr(saver);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

INSTANTIATE_TEST_SUITE_P(Desktops, IdleDesktop, testing::Values(Desktop::Cage, Desktop::Kwin),
                         Name);

// --- input ------------------------------------------------------------------------------------

class InputDesktop : public testing::TestWithParam<Desktop> {};

TEST_P(InputDesktop, EndsTheSaverAsItsRuleSays)
{
    SKIP_WITHOUT_CAPTURE(GetParam());
    const std::string helper =
        GetParam() == Desktop::Kwin ? KwinInputProgram() : MutterInputProgram();
    if (helper.empty())
        GTEST_SKIP() << (GetParam() == Desktop::Kwin
                             ? "not installed at build time: plasma-wayland-protocols (KWin's "
                               "fake input; scripts/install-deps.sh test installs it)"
                             : "not installed at build time: libglib2.0-dev");
    struct Case {
        const char* name;
        std::vector<std::string> actions;  // through one device, as kwin_input takes them
        bool ends;
    };
    auto moves = [](int n, int dx, int dy) {
        std::vector<std::string> actions;
        for (int i = 0; i < n; ++i)
            actions.insert(actions.end(), {"move", std::to_string(dx), std::to_string(dy)});
        return actions;
    };
    const Case cases[] = {
        {"a key", {"key", std::to_string(kKeyA)}, true},
        {"a button", {"click"}, true},
        {"moves on both axes", moves(10, 5, 5), true},
        {"moves on one axis", moves(12, 0, 5), false},
        {"a few moves on both axes", moves(4, 5, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopSession desktop(Captured(GetParam()));
        ASSERT_TRUE(desktop.Ok()) << desktop.Error();
        const std::string log = desktop.Out() + "/saver.log";
        Child saver = desktop.Start({"sh", "-c",
                                     std::string("WAYLAND_DEBUG=1 exec ") + TOVAN_WAYLAND_EXE +
                                         " -seed 1 -frames 30 -delay 1000 2> " + log});
        // Shown where it belongs, full screen: mutter places a new window and then moves it to
        // the output's corner without a pointer event, so a pointer that came before would be
        // seen to jump. The input helper's pointer comes after.
        const std::vector<std::uint8_t> picture = CoreRgb(640, 480, 1, 30);
        ASSERT_TRUE(desktop.WaitForPicture(0, picture, kWaitMs).rgb == picture)
            << "not shown full screen: " << ReadStderr(saver);
        ASSERT_FALSE(WaitExit(saver, 0)) << "ended before any input: " << ReadStderr(saver);
        std::string why;
        ASSERT_TRUE(desktop.Input(c.actions, saver.pid, log, &why)) << why;
        if (c.ends) {
            EXPECT_EQ(ExitStatus(saver, 10000), 0) << ReadStderr(saver);
        } else {
            EXPECT_FALSE(WaitExit(saver, 1000)) << "ended: " << ReadStderr(saver);
            EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
            EXPECT_EQ(ExitStatus(saver, 0), 0);
        }
        StopChild(saver, SIGKILL, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, InputDesktop, testing::Values(Desktop::Kwin, Desktop::Mutter),
                         Name);

}  // namespace
