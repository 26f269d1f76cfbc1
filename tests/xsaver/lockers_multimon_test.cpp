// tovan under the real screen lockers on two monitors, as a user's setup runs it: Xorg with the
// dummy driver, two 1024x768 outputs side by side, and Debian's XScreenSaver daemon or
// xsecurelock run as an unprivileged user. Each monitor gets a copy of its own, drawing on that
// monitor's window a picture of its own; xsecurelock's reset signal (SIGUSR1, each time its prompt
// closes) leaves the same copies running; and once the lock ends no copy and no shared segment of
// theirs is left. Xorg wants root, so these tests do too.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wait_until.h"
#include "xsaver/locker_support.h"
#include "xsaver/x_test_support.h"

namespace {

const int kMonitorWidth = 1024;
const int kMonitorHeight = 768;

// Ends a locker the test started, however the test ends.
struct StopAtEnd {
    Child& child;
    ~StopAtEnd() { StopChild(child, SIGTERM, 10000); }
};

// What a process has in its environment under `name`, or "" when it has none.
std::string EnvironmentOf(pid_t pid, const std::string& name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    return "";
}

int LinesIn(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

class TwoMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xorg_.Ok()) << xorg_.Problem();
        const std::vector<std::vector<std::string>> layout = {
            {"/usr/bin/xrandr", "--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0",
             "--primary"},
            {"/usr/bin/xrandr", "--addmode", "DUMMY1", "1024x768"},
            {"/usr/bin/xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"},
        };
        for (const std::vector<std::string>& command : layout)
            ASSERT_TRUE(RunCommand(xorg_.Name(), command)) << command.back();
        display_ = XOpenDisplay(xorg_.Name().c_str());
        ASSERT_NE(display_, nullptr);
        XWindowAttributes root = {};
        XGetWindowAttributes(display_, DefaultRootWindow(display_), &root);
        ASSERT_EQ(root.width, 2 * kMonitorWidth);
        ASSERT_EQ(root.height, kMonitorHeight);

        ASSERT_FALSE(scratch_.Dir().empty());
        // A copy of its own that the locker's user can surely run, whatever the build tree
        // allows, and that no other test's tovan shares, so its processes can be counted.
        ASSERT_TRUE(CopyExecutable(TOVAN_EXE, hack_));
        ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    // The pictures of the two monitors, left and right, as RGB.
    std::array<std::vector<std::uint8_t>, 2> MonitorPictures()
    {
        const std::vector<std::uint8_t> screen =
            CaptureRgb(display_, DefaultRootWindow(display_), 2 * kMonitorWidth, kMonitorHeight);
        std::array<std::vector<std::uint8_t>, 2> monitors;
        if (screen.empty())
            return monitors;
        const std::size_t rowBytes = 3 * kMonitorWidth;
        for (int y = 0; y < kMonitorHeight; ++y)
            for (int m = 0; m < 2; ++m) {
                const auto row = screen.begin() + static_cast<std::ptrdiff_t>((2 * y + m) * rowBytes);
                monitors[static_cast<std::size_t>(m)].insert(
                    monitors[static_cast<std::size_t>(m)].end(), row,
                    row + static_cast<std::ptrdiff_t>(rowBytes));
            }
        return monitors;
    }

    // Waits until two copies run and each monitor shows the animation, with more than `minLit`
    // pixels lit: fresh triangles and nothing but its colours.
    void ExpectTwoCopiesDrawing(int minLit)
    {
        std::array<ScreenLook, 2> looks;
        const auto drawing = [&] {
            if (ProcessesRunning(hack_).size() != 2)
                return false;
            const auto pictures = MonitorPictures();
            for (std::size_t m = 0; m < 2; ++m)
                looks[m] = Look(pictures[m]);
            return looks[0].paleYellow > 0 && looks[1].paleYellow > 0 && looks[0].lit > minLit &&
                   looks[1].lit > minLit;
        };
        EXPECT_TRUE(WaitUntil(30s, drawing, 50ms))
            << ProcessesRunning(hack_).size() << " copies; lit pixels "
                          << looks[0].lit << " and " << looks[1].lit << ", fresh "
                          << looks[0].paleYellow << " and " << looks[1].paleYellow;
        EXPECT_EQ(looks[0].outOfOrder, 0) << "colours on the left that are not the animation's";
        EXPECT_EQ(looks[1].outOfOrder, 0) << "colours on the right that are not the animation's";
    }

    // Waits until each monitor has shown a new start: after a full picture (from 100,000 to
    // 200,000 pixels lit at 1024x768, once 50 frames have run), one of less than 40,000, as in the
    // first 30 frames (a second and a half) of a run.
    bool WaitForANewStartOnEachMonitor()
    {
        std::array<bool, 2> seen = {false, false};
        return WaitUntil(30s, [&] {
            const auto pictures = MonitorPictures();
            for (std::size_t m = 0; m < 2; ++m)
                seen[m] = seen[m] || (!pictures[m].empty() && Look(pictures[m]).lit < 40000);
            return seen[0] && seen[1];
        }, 10ms);
    }

    // The monitor (0 left, 1 right) that the window of the copy `pid` (XSCREENSAVER_WINDOW, in
    // hex or decimal) covers exactly; -1 when it covers neither.
    int MonitorOf(pid_t pid)
    {
        const std::string id = EnvironmentOf(pid, "XSCREENSAVER_WINDOW");
        if (id.empty())
            return -1;
        const Window window = std::strtoul(id.c_str(), nullptr, 0);
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth) ||
            !XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child))
            return -1;
        if (y != 0 || width != kMonitorWidth || height != kMonitorHeight)
            return -1;
        return x == 0 ? 0 : x == kMonitorWidth ? 1 : -1;
    }

    // Each copy covers a monitor of its own, and the two pictures differ. Copies with one seed
    // show the same picture at the same moment, so three moments are compared.
    void ExpectACopyAndAPictureOfItsOwnPerMonitor(const std::vector<pid_t>& copies)
    {
        ASSERT_EQ(copies.size(), 2u);
        std::vector<int> monitors = {MonitorOf(copies[0]), MonitorOf(copies[1])};
        std::sort(monitors.begin(), monitors.end());
        EXPECT_EQ(monitors, (std::vector<int>{0, 1})) << "the copies' windows are not the monitors";
        for (int moment = 0; moment < 3; ++moment) {
            const auto pictures = MonitorPictures();
            EXPECT_GT(DifferingPixels(pictures[0], pictures[1]), 1000)
                << "both monitors show the same picture";
            SleepMs(150);
        }
    }

    // Once the lock is over: no copy runs, and no segment that one of `copies` made is left.
    void ExpectNothingLeft(const std::vector<pid_t>& copies)
    {
        EXPECT_TRUE(WaitUntil(10s, [&] { return ProcessesRunning(hack_).empty(); }, 50ms))
            << "copies outlived the lock";
        for (pid_t pid : copies)
            EXPECT_TRUE(WaitUntil(10s, [&] { return SegmentsCreatedBy(pid) == 0; }, 50ms))
                << "a shared segment of copy " << pid << " outlived it";
    }

    XorgDummyServer xorg_;
    Display* display_ = nullptr;
    ScratchFolder scratch_;
    const std::string hack_ = scratch_.Dir() + "/tovan";
    const std::string home_ = scratch_.Dir() + "/home";
};

TEST_F(TwoMonitors, XscreensaverRunsACopyPerMonitorEachWithAPictureOfItsOwn)
{
    ASSERT_TRUE(WriteFile(home_ + "/.xscreensaver", XscreensaverSettings(hack_ + " -root")));
    const std::vector<std::string> daemon = AsUnprivilegedUser(
        {"/usr/bin/xscreensaver", "-no-splash"}, {home_, home_ + "/.xscreensaver"});
    ASSERT_FALSE(daemon.empty()) << "no user nobody to run the daemon as";
    Child xscreensaver = Spawn(daemon, {{"DISPLAY", xorg_.Name()}, {"HOME", home_},
                                        {"XSCREENSAVER_WINDOW", ""}});
    StopAtEnd stop{xscreensaver};
    ASSERT_TRUE(WaitUntil(20s, [&] {
        return RunCommand(xorg_.Name(), {"/usr/bin/xscreensaver-command", "-version"});
    }, 200ms)) << "the daemon never answered: " << ReadStderr(xscreensaver);

    ASSERT_TRUE(RunCommand(xorg_.Name(), {"/usr/bin/xscreensaver-command", "-activate"}));
    ExpectTwoCopiesDrawing(1000);
    const std::vector<pid_t> copies = ProcessesRunning(hack_);
    ExpectACopyAndAPictureOfItsOwnPerMonitor(copies);

    ASSERT_TRUE(RunCommand(xorg_.Name(), {"/usr/bin/xscreensaver-command", "-deactivate"}));
    ExpectNothingLeft(copies);
    RunCommand(xorg_.Name(), {"/usr/bin/xscreensaver-command", "-exit"});
}

// The test's authentication module for xsecurelock: it notes each start in auth/starts, then
// waits for the test to write the status it ends with into auth/answer (a failure after 30 s
// without one, so that a test that stopped halfway leaves no module waiting).
const char kAuthDouble[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")/auth\n"
    "echo started >>\"$dir/starts\"\n"
    "for i in $(seq 600); do\n"
    "    if [ -e \"$dir/answer\" ]; then\n"
    "        status=$(cat \"$dir/answer\")\n"
    "        rm -f \"$dir/answer\"\n"
    "        exit \"$status\"\n"
    "    fi\n"
    "    sleep 0.05\n"
    "done\n"
    "exit 1\n";

// Both ways the README gives: XScreenSaver's own settings through xsecurelock's
// saver_xscreensaver (which on Debian needs XSECURELOCK_XSCREENSAVER_PATH), and tovan as
// xsecurelock's saver itself. The lock ends by an unlock through the authentication module, or
// by SIGTERM to xsecurelock's pid.
TEST_F(TwoMonitors, XsecurelockRunsACopyPerMonitorAndItsResetsKeepThem)
{
    struct Route {
        const char* name;
        bool xscreensaverSettings;
        bool unlock;
    };
    for (const Route route : {Route{"saver_xscreensaver, unlocked", true, true},
                              Route{"tovan as the saver, ended by SIGTERM", false, false}}) {
        SCOPED_TRACE(route.name);
        const std::string authFolder = scratch_.Dir() + "/auth";
        const std::string starts = authFolder + "/starts";
        const std::string answer = authFolder + "/answer";
        std::remove(starts.c_str());
        mkdir(authFolder.c_str(), 0755);
        ASSERT_TRUE(WriteFile(scratch_.Dir() + "/auth_double", kAuthDouble));
        ASSERT_EQ(chmod((scratch_.Dir() + "/auth_double").c_str(), 0755), 0);
        // As it stands in ~/.xscreensaver of a user who picked it; saver_xscreensaver looks for
        // the program in XSECURELOCK_XSCREENSAVER_PATH.
        ASSERT_TRUE(WriteFile(home_ + "/.xscreensaver", XscreensaverSettings("tovan -root")));
        const std::vector<std::string> locker = AsUnprivilegedUser(
            {"/usr/bin/xsecurelock"}, {home_, home_ + "/.xscreensaver", authFolder});
        ASSERT_FALSE(locker.empty()) << "no user nobody to run xsecurelock as";
        std::map<std::string, std::string> environment = {
            {"DISPLAY", xorg_.Name()},
            {"HOME", home_},
            {"XSECURELOCK_AUTH", scratch_.Dir() + "/auth_double"},
            {"XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE", "1"},
        };
        if (route.xscreensaverSettings) {
            environment["XSECURELOCK_SAVER"] = "saver_xscreensaver";
            environment["XSECURELOCK_XSCREENSAVER_PATH"] = scratch_.Dir();
        } else {
            environment["XSECURELOCK_SAVER"] = hack_;
        }
        Child xsecurelock = Spawn(locker, environment);
        StopAtEnd stop{xsecurelock};
        std::string log;
        const auto waitForLog = [&](const std::string& text) {
            return WaitUntil(20s, [&] {
                log += ReadStderr(xsecurelock);
                return log.find(text) != std::string::npos;
            }, 50ms);
        };
        const auto waitForStarts = [&](int count) {
            return WaitUntil(20s, [&] { return LinesIn(starts) == count; }, 50ms);
        };
        // Written whole under another name first, so the module never reads half of it.
        const auto giveAnswer = [&](const char* status) {
            return WriteFile(answer + ".new", status) &&
                   std::rename((answer + ".new").c_str(), answer.c_str()) == 0;
        };

        // A full picture on each monitor first, so that a new start shows.
        ExpectTwoCopiesDrawing(90000);
        std::vector<pid_t> copies = ProcessesRunning(hack_);
        std::sort(copies.begin(), copies.end());
        ExpectACopyAndAPictureOfItsOwnPerMonitor(copies);

        // A key opens the prompt; a wrong password closes it, and xsecurelock sends the copies
        // SIGUSR1: each monitor starts anew, by the same copy.
        ASSERT_TRUE(RunCommand(xorg_.Name(), {"/usr/bin/xdotool", "key", "a"}));
        ASSERT_TRUE(waitForStarts(1)) << "no prompt: " << (log += ReadStderr(xsecurelock));
        ASSERT_TRUE(giveAnswer("1"));
        ASSERT_TRUE(waitForLog("auth child failed with status 1")) << log;
        ASSERT_TRUE(WaitForANewStartOnEachMonitor()) << "no new start after the prompt closed";
        std::vector<pid_t> afterReset = ProcessesRunning(hack_);
        std::sort(afterReset.begin(), afterReset.end());
        EXPECT_EQ(afterReset, copies) << "the reset did not keep the copies: " << log;
        ExpectTwoCopiesDrawing(1000);
        ExpectACopyAndAPictureOfItsOwnPerMonitor(afterReset);

        if (route.unlock) {
            ASSERT_TRUE(RunCommand(xorg_.Name(), {"/usr/bin/xdotool", "key", "b"}));
            ASSERT_TRUE(waitForStarts(2)) << "no second prompt: " << log;
            ASSERT_TRUE(giveAnswer("0"));
            ASSERT_TRUE(WaitExit(xsecurelock, 20000)) << "the unlock did not end xsecurelock";
            EXPECT_TRUE(WIFEXITED(xsecurelock.status) && WEXITSTATUS(xsecurelock.status) == 0)
                << "status " << xsecurelock.status;
        } else {
            ASSERT_TRUE(StopChild(xsecurelock, SIGTERM, 20000)) << "SIGTERM did not end it";
        }
        copies.insert(copies.end(), afterReset.begin(), afterReset.end());
        ExpectNothingLeft(copies);
        log += ReadStderr(xsecurelock);
        EXPECT_EQ(log.find("saver child"), std::string::npos) << log;
        EXPECT_EQ(log.find("Screen saver failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("User defined signal"), std::string::npos) << log;
        EXPECT_EQ(log.find("No saver selected"), std::string::npos) << log;
    }
}

}  // namespace
