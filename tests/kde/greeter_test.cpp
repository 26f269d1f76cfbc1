// The wallpaper as the lock screen meets it: KDE Plasma's greeter (kscreenlocker_greet) showing
// org.tovan.spirals under a headless KWin, as the user nobody, with the module and the package
// found through QML2_IMPORT_PATH and XDG_DATA_DIRS in the build tree and the settings in
// ~/.config/kscreenlockerrc. In --testing mode KWin's screenshot shows it; the real lock
// (org.freedesktop.ScreenSaver.Lock) answers no screenshot, so there KWin runs nested in Xvfb
// and the X root is captured. The clock and the date are drawn over the top of the picture;
// below them every pixel is the core's.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <X11/Xlib.h>

#include "wait_until.h"
#include "wayland/desktop_session.h"

namespace {

const char* const kGreeter = "/usr/lib/x86_64-linux-gnu/libexec/kscreenlocker_greet";

// What the greeter needs to find the wallpaper in the build tree, and under the sanitize
// preset the sanitizer's runtime ahead of the unsanitized greeter.
std::map<std::string, std::string> WallpaperEnv()
{
    std::map<std::string, std::string> env = {
        {"QML2_IMPORT_PATH", TOVAN_QML_IMPORT_DIR},
        {"XDG_DATA_DIRS", std::string(TOVAN_BUILD_DIR) + ":/usr/local/share:/usr/share"},
    };
    if (std::string(TOVAN_ASAN_RUNTIME) != "") {
        env["LD_PRELOAD"] = TOVAN_ASAN_RUNTIME;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    return env;
}

std::string LockerSettings(const std::string& general)
{
    std::string text = "[Greeter]\nWallpaperPlugin=org.tovan.spirals\n";
    if (!general.empty())
        text += "\n[Greeter][Wallpaper][org.tovan.spirals][General]\n" + general;
    return text;
}

// A capture (RGB, top row first) as the core's frame `core` of the same size: every pixel below
// the top third (where the clock and date are) the core's, and the few above that differ (the
// clock's and the date's) under a twentieth of the screen.
::testing::AssertionResult ShowsFrame(const std::vector<std::uint8_t>& shown, int width, int height,
                                      const std::vector<std::uint8_t>& core)
{
    if (shown.size() != core.size())
        return ::testing::AssertionFailure() << "a capture of " << shown.size() / 3 << " pixels";
    int below = 0, above = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = 3 * (std::size_t(y) * width + x);
            if (shown[i] != core[i] || shown[i + 1] != core[i + 1] || shown[i + 2] != core[i + 2])
                ++(y >= height / 3 ? below : above);
        }
    if (below == 0 && above < width * height / 20)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << below << " pixels below the clock differ, " << above << " above";
}

// KWin on its virtual backend (tests/wayland's DesktopSession) with kscreenlockerrc in its user's
// home and the greeter to start on it.
class GreeterKwin {
public:
    GreeterKwin(int width, int height, int screens = 1) : kwin_(Config(width, height, screens)) {}
    DesktopSession& Kwin() { return kwin_; }
    void WriteSettings(const std::string& text)
    {
        const std::string folder = kwin_.File("home/.config");
        mkdir(folder.c_str(), 0755);
        if (chown(folder.c_str(), 65534, 65534) != 0)
            ADD_FAILURE() << "cannot give " << folder << " to the user";
        const std::string file = folder + "/kscreenlockerrc";
        std::ofstream(file) << text;
        chmod(file.c_str(), 0644);
    }
    // `backend`: Qt Quick's scene graph backend, "" for its default (OpenGL, llvmpipe here);
    // without `module`, the package alone, its QML module not on the import path.
    Child StartGreeter(const std::string& backend = "", bool module = true)
    {
        std::map<std::string, std::string> env = WallpaperEnv();
        if (!module)
            env["QML2_IMPORT_PATH"] = kwin_.File("out");
        env["QT_QPA_PLATFORM"] = "wayland";
        if (!backend.empty())
            env["QT_QUICK_BACKEND"] = backend;
        return kwin_.Start({kGreeter, "--testing"}, env);
    }

private:
    static DesktopConfig Config(int width, int height, int screens)
    {
        DesktopConfig config{Desktop::Kwin};
        config.outputs.assign(screens, DesktopOutput{width, height});
        return config;
    }
    DesktopSession kwin_;
};

#define SKIP_WITHOUT_GREETER()                                                                    \
    if (access("/usr/bin/kwin_wayland", X_OK) != 0 || access(kGreeter, X_OK) != 0)              \
    GTEST_SKIP() << "not installed: kwin_wayland or kscreenlocker_greet (scripts/install-deps.sh " \
                    "test installs kwin-wayland and libkscreenlocker5)"

// Stops the greeter; whatever it wrote on stderr must not be a sanitizer's report.
void StopExpectingNoSanitizerReport(Child& greeter)
{
    StopChild(greeter, SIGTERM, 10000);
    const std::string text = ReadStderr(greeter);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
}

struct GreeterFrameCase {
    const char* what;
    std::string general;  // the [General] group of the wallpaper's settings
    std::string backend = "";
};

TEST(KdeGreeter, TestingModeShowsTheCoresFrameForGoodAndHostileSettings)
{
    SKIP_WITHOUT_GREETER();
    const int width = 1280, height = 720;
    const std::vector<std::uint8_t> core = CoreFrameRgb(width, height, 7, 60);
    const GreeterFrameCase cases[] = {
        {"plain", "Seed=7\nFrames=60\nDelay=1000\n"},
        // Values a hand-edited file may hold: each keeps its default (scale auto is 1 here).
        {"hostile", "Seed=7\nFrames=60\nDelay=-99999999999999999999\nScale=1e999\n"},
        {"hostile 2", "Seed=7\nFrames=60\nDelay=fast\nScale=-1\nUnknown=3\n"},
        {"software renderer", "Seed=7\nFrames=60\nDelay=1000\n", "software"},
    };
    for (const GreeterFrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        GreeterKwin greeterKwin(width, height);
        DesktopSession& kwin = greeterKwin.Kwin();
        ASSERT_TRUE(kwin.Ok()) << kwin.Error();
        greeterKwin.WriteSettings(LockerSettings(c.general));
        Child greeter = greeterKwin.StartGreeter(c.backend);
        std::vector<std::uint8_t> shown;
        const bool showed = WaitUntil(60s, [&] {
            shown = kwin.Grab().rgb;
            return ShowsFrame(shown, width, height, core);
        }, 500ms);
        EXPECT_TRUE(showed) << ShowsFrame(shown, width, height, core);
        // A testing greeter ends with status 1 on SIGTERM: it was still running.
        EXPECT_FALSE(greeter.exited);
        StopExpectingNoSanitizerReport(greeter);
    }
}

TEST(KdeGreeter, TestingModeChangesWithoutAFrameCountWhateverTheSettings)
{
    SKIP_WITHOUT_GREETER();
    const int width = 1280, height = 720;
    const GreeterFrameCase cases[] = {
        {"no settings", ""},
        {"empty values", "Seed=\nFrames=\nDelay=\nScale=\n"},
        {"hostile", "Seed=-1\nFrames=99999999999\nDelay=10000001\nScale=9\n"},
    };
    for (const GreeterFrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        GreeterKwin greeterKwin(width, height);
        DesktopSession& kwin = greeterKwin.Kwin();
        ASSERT_TRUE(kwin.Ok()) << kwin.Error();
        greeterKwin.WriteSettings(LockerSettings(c.general));
        Child greeter = greeterKwin.StartGreeter();
        // Two captures in turn until the part below the clock differs between them.
        std::vector<std::uint8_t> last;
        const bool changed = WaitUntil(60s, [&] {
            std::vector<std::uint8_t> shown = kwin.Grab().rgb;
            const std::size_t from = std::size_t(height / 3) * width * 3;
            const bool differs = !last.empty() && shown.size() == last.size() &&
                                 !std::equal(shown.begin() + from, shown.end(), last.begin() + from);
            const bool lit = shown.size() > from &&
                             std::any_of(shown.begin() + from, shown.end(), [](std::uint8_t v) { return v != 0; });
            last = std::move(shown);
            return differs && lit;
        }, 500ms);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(greeter.exited);
        StopExpectingNoSanitizerReport(greeter);
    }
}

// The greeter's screens share the process's one animation: each shows the picture from its
// top-left corner, the same frame on both.
TEST(KdeGreeter, TestingModeShowsThePictureOnEachScreen)
{
    SKIP_WITHOUT_GREETER();
    const int width = 800, height = 600;
    GreeterKwin greeterKwin(width, height, 2);
    DesktopSession& kwin = greeterKwin.Kwin();
    ASSERT_TRUE(kwin.Ok()) << kwin.Error();
    greeterKwin.WriteSettings(LockerSettings("Seed=21\nFrames=50\nDelay=1000\n"));
    Child greeter = greeterKwin.StartGreeter();
    const std::vector<std::uint8_t> core = CoreFrameRgb(width, height, 21, 50);
    for (int screen = 0; screen < 2; ++screen) {
        SCOPED_TRACE("screen " + std::to_string(screen));
        std::vector<std::uint8_t> shown;
        const bool showed = WaitUntil(60s, [&] {
            shown = kwin.Grab(screen).rgb;
            return ShowsFrame(shown, width, height, core);
        }, 500ms);
        EXPECT_TRUE(showed) << ShowsFrame(shown, width, height, core);
    }
    EXPECT_FALSE(WaitExit(greeter, 0));
    StopExpectingNoSanitizerReport(greeter);
}

// A wallpaper that cannot start (its module missing) leaves the screen black under the
// greeter's own clock, and the greeter runs on.
TEST(KdeGreeter, TestingModeWithoutTheModuleShowsBlackAndRunsOn)
{
    SKIP_WITHOUT_GREETER();
    if (access("/usr/lib/x86_64-linux-gnu/qt5/qml/org/tovan/spirals/qmldir", F_OK) == 0)
        GTEST_SKIP() << "the module is installed on this machine, so it cannot be missing";
    const int width = 1280, height = 720;
    GreeterKwin greeterKwin(width, height);
    DesktopSession& kwin = greeterKwin.Kwin();
    ASSERT_TRUE(kwin.Ok()) << kwin.Error();
    greeterKwin.WriteSettings(LockerSettings("Seed=7\nFrames=60\n"));
    Child greeter = greeterKwin.StartGreeter("", false);
    const std::vector<std::uint8_t> black(std::size_t(width) * height * 3, 0);
    std::vector<std::uint8_t> shown;
    // The clock comes up over black: something lit above, nothing below.
    const bool showed = WaitUntil(60s, [&] {
        shown = kwin.Grab().rgb;
        return ShowsFrame(shown, width, height, black) &&
               std::any_of(shown.begin(), shown.begin() + shown.size() / 3,
                           [](std::uint8_t v) { return v != 0; });
    }, 500ms);
    EXPECT_TRUE(showed) << ShowsFrame(shown, width, height, black);
    EXPECT_FALSE(WaitExit(greeter, 0));
    StopChild(greeter, SIGTERM, 10000);
}

// KWin nested in an Xvfb of the test's own, with its lock screen, in a D-Bus session of its
// own, as the user nobody; the greeter it starts on a lock has the wallpaper's environment.
class NestedLockKwin {
public:
    NestedLockKwin(int width, int height)
        : xvfb_(std::to_string(width) + "x" + std::to_string(height) + "x24"),
          width_(width), height_(height)
    {
        if (!xvfb_.Ok()) {
            error_ = "Xvfb did not start";
            return;
        }
        chmod(dir_.Path().c_str(), 0755);
        for (const char* name : {"rt", "home", "home/.config", "out"}) {
            mkdir((dir_ / name).c_str(), 0755);
            if (chown((dir_ / name).c_str(), 65534, 65534) != 0) {
                error_ = "cannot give the scratch folder to the user";
                return;
            }
        }
        chmod((dir_ / "rt").c_str(), 0700);
        // A plain copy: the installed one's file capability cannot be granted here.
        const std::string copy = dir_ / "kwin_wayland";
        {
            std::ifstream from("/usr/bin/kwin_wayland", std::ios::binary);
            std::ofstream to(copy, std::ios::binary);
            to << from.rdbuf();
        }
        chmod(copy.c_str(), 0755);
        std::map<std::string, std::string> env = WallpaperEnv();
        env["DISPLAY"] = xvfb_.Name();
        session_ = Spawn(AsUser(dir_ / "home", dir_ / "rt", env,
                                {"dbus-run-session", "--", "sh", "-c",
                                 "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + (dir_ / "out/bus") +
                                     "'; '" + copy + "' --x11-display " + xvfb_.Name() +
                                     " --width " + std::to_string(width) + " --height " +
                                     std::to_string(height) +
                                     " --no-global-shortcuts --socket tovan-lock & echo $! > '" +
                                     (dir_ / "out/kwin.pid") + "'; wait $!"}),
                         {{"WAYLAND_DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}});
        if (!WaitUntil(30s, [&] { return access((dir_ / "rt/tovan-lock").c_str(), F_OK) == 0; }))
            error_ = "KWin made no socket";
    }
    ~NestedLockKwin()
    {
        const std::string pid = ReadLine(dir_ / "out/kwin.pid");
        if (!pid.empty())
            kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
        StopChild(session_, SIGTERM, 10000);
    }
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    void WriteSettings(const std::string& text)
    {
        const std::string file = dir_ / "home/.config/kscreenlockerrc";
        std::ofstream(file) << text;
        chmod(file.c_str(), 0644);
    }
    // A method of org.freedesktop.ScreenSaver on the session's bus; its answer.
    std::string ScreenSaver(const std::string& method)
    {
        const std::string answer = dir_ / "out/answer";
        Child call = Spawn(AsUser(dir_ / "home", dir_ / "rt",
                                  {{"DBUS_SESSION_BUS_ADDRESS", ReadLine(dir_ / "out/bus")}},
                                  {"sh", "-c",
                                   "gdbus call --session --dest org.freedesktop.ScreenSaver "
                                   "--object-path /ScreenSaver --method org.freedesktop.ScreenSaver." +
                                       method + " > '" + answer + "'"}),
                           {});
        if (!WaitExit(call, 20000))
            StopChild(call, SIGKILL, 1000);
        return ReadLine(answer);
    }
    // The X root, as RGB.
    std::vector<std::uint8_t> Capture()
    {
        Display* display = XOpenDisplay(xvfb_.Name().c_str());
        if (display == nullptr)
            return {};
        std::vector<std::uint8_t> rgb = CaptureRgb(display, DefaultRootWindow(display), width_, height_);
        XCloseDisplay(display);
        return rgb;
    }

private:
    static std::string ReadLine(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }
    XvfbServer xvfb_;
    TempDir dir_;
    int width_, height_;
    Child session_;
    std::string error_;
};

TEST(KdeGreeter, TheRealLockShowsTheCoresFrame)
{
    SKIP_WITHOUT_GREETER();
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "not installed: Xvfb (scripts/install-deps.sh test installs xvfb)";
    const int width = 1280, height = 720;
    NestedLockKwin kwin(width, height);
    ASSERT_TRUE(kwin.Ok()) << kwin.Error();
    kwin.WriteSettings(LockerSettings("Seed=7\nFrames=60\nDelay=1000\n"));
    // KWin's socket comes before its lock service is on the bus.
    ASSERT_TRUE(WaitUntil(30s, [&] { return kwin.ScreenSaver("Lock") == "()"; }, 500ms));
    const std::vector<std::uint8_t> core = CoreFrameRgb(width, height, 7, 60);
    std::vector<std::uint8_t> shown;
    const bool showed = WaitUntil(60s, [&] {
        shown = kwin.Capture();
        return ShowsFrame(shown, width, height, core);
    }, 500ms);
    EXPECT_TRUE(showed) << ShowsFrame(shown, width, height, core);
    EXPECT_TRUE(WaitUntil(20s, [&] { return kwin.ScreenSaver("GetActive") == "(true,)"; }, 500ms));
}

}  // namespace
