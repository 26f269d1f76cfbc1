// tovan-gnome-idle under a headless mutter of the test's own: it starts the saver once mutter's
// idle monitor says the session has been idle for the timeout, starts no second copy while that
// one runs, starts it again after input ended it and the session is idle again, and ends on
// SIGTERM. Without a session bus it says so.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

// gtest before the X11 headers, whose None would clash with its own.
#include "wait_until.h"
#include "wayland/sway_test.h"
#include "wayland/desktop_session.h"

namespace {

const int kKeyA = 30;  // evdev

std::set<pid_t> ChildrenNamed(pid_t parent, const std::string& comm)
{
    const std::vector<pid_t> all = DescendantsNamed(parent, comm);
    return std::set<pid_t>(all.begin(), all.end());
}

// Waits until `parent` has a child saver other than `other`; its pid, or 0.
pid_t WaitForSaver(pid_t parent, int timeoutMs, pid_t other = 0)
{
    pid_t found = 0;
    WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        for (pid_t pid : ChildrenNamed(parent, "tovan-wayland"))
            if (pid != other)
                found = pid;
        return found != 0;
    });
    return found;
}

bool WaitGone(pid_t parent, pid_t pid, int timeoutMs)
{
    return WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        return ChildrenNamed(parent, "tovan-wayland").count(pid) == 0;
    });
}

// How long mutter's idle monitor says the session has been idle, in milliseconds; -1 when the
// call failed.
long IdleTimeMs(DesktopSession& mutter)
{
    std::string out;
    if (mutter.Run({"gdbus", "call", "--session", "--dest", "org.gnome.Mutter.IdleMonitor",
                    "--object-path", "/org/gnome/Mutter/IdleMonitor/Core", "--method",
                    "org.gnome.Mutter.IdleMonitor.GetIdletime"},
                   &out) != 0)
        return -1;
    // It answers (uint64 1234,)
    const std::size_t at = out.find("uint64 ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 7));
}

TEST(GnomeIdle, StartsTheSaverWhenTheSessionIsIdleOneCopyAtATime)
{
    SKIP_WITHOUT("mutter", "dbus-daemon", "gdbus");
    ASSERT_FALSE(MutterInputProgram().empty()) << "no mutter_input (gio-2.0 missing at build)";
    const std::string missing = MissingPrograms(MutterCapturePrograms());
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_FALSE(MutterCaptureProgram().empty()) << "no mutter_capture (gio-2.0 missing at build)";
    DesktopConfig config{Desktop::Mutter};
    config.capture = true;
    DesktopSession mutter(config);
    ASSERT_TRUE(mutter.Ok()) << mutter.Error();
    // Each saver's requests and events logged, for the input to wait for; a still picture, for
    // the screenshot to wait for.
    const std::string log = mutter.Out() + "/saver.log";
    Child idle = mutter.Start({TOVAN_GNOME_IDLE_EXE, "-timeout", "1", "--", "sh", "-c",
                               std::string("WAYLAND_DEBUG=1 exec ") + TOVAN_WAYLAND_EXE +
                                   " -seed 1 -frames 30 -delay 1000 2>> " + log});
    const pid_t first = WaitForSaver(idle.pid, 15000);
    ASSERT_NE(first, 0) << "no saver: " << ReadStderr(idle);
    // mutter picks the pointer's surface when the pointer comes or moves, not when a window it
    // is still bringing up is shown at last: a pointer that comes while the saver's window
    // appears stays on no surface, and the saver never has it. Shown whole first, then input.
    const std::vector<std::uint8_t> picture = CoreRgb(640, 480, 1, 30);
    ASSERT_TRUE(mutter.WaitForPicture(0, picture, 20000).rgb == picture)
        << "the saver was not shown full screen: " << ReadStderr(idle);
    // A nudge too small to end the saver makes the session active; a second later mutter says
    // it is idle again, and the saver that runs is the only one.
    std::string why;
    ASSERT_TRUE(mutter.Input({"move", "1", "0"}, first, log, &why)) << why;
    // Active (the idle time begun anew), then idle for half a second past the timeout: the watch
    // has fired again by then.
    EXPECT_TRUE(WaitUntil(5s, [&] {
        const long ms = IdleTimeMs(mutter);
        return ms >= 0 && ms < 1000;
    })) << "the nudge did not make the session active";
    EXPECT_TRUE(WaitUntil(10s, [&] { return IdleTimeMs(mutter) >= 1500; }))
        << "the session did not become idle again";
    EXPECT_EQ(ChildrenNamed(idle.pid, "tovan-wayland"), std::set<pid_t>{first})
        << ReadStderr(idle);
    // A key ends it; once the session is idle again, a new one comes.
    ASSERT_TRUE(mutter.Input({"key", std::to_string(kKeyA)}, first, log, &why)) << why;
    EXPECT_TRUE(WaitGone(idle.pid, first, 10000)) << "the key did not end the saver";
    const pid_t second = WaitForSaver(idle.pid, 15000, first);
    EXPECT_NE(second, 0) << "no saver after the next idle time: " << ReadStderr(idle);
    EXPECT_TRUE(StopChild(idle, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(idle, 0), 0) << ReadStderr(idle);
    // The saver is the user's now, to end by input: here, by its pid.
    if (second != 0)
        kill(second, SIGTERM);
}

// Started before mutter is on the bus (a session where it comes late), it waits for it.
TEST(GnomeIdle, WaitsForMutterToComeOnTheBus)
{
    SKIP_WITHOUT("mutter", "dbus-daemon", "gdbus");
    DesktopConfig config{Desktop::Mutter};
    config.startFirst = {TOVAN_GNOME_IDLE_EXE, "-timeout", "1", "--", TOVAN_WAYLAND_EXE, "-seed", "1"};
    DesktopSession mutter(config);
    ASSERT_TRUE(mutter.Ok()) << mutter.Error();
    Child& idle = mutter.First();
    const pid_t saver = WaitForSaver(idle.pid, 15000);
    EXPECT_NE(saver, 0) << "no saver once mutter came: " << ReadStderr(idle);
    EXPECT_TRUE(StopChild(idle, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(idle, 0), 0) << ReadStderr(idle);
    if (saver != 0)
        kill(saver, SIGTERM);
}

// What the child has written on stderr by the time it has written a whole line, or by the
// deadline: each wait is poll's on the pipe, until the clock's deadline.
std::string ReadLineBy(Child& child, std::chrono::steady_clock::time_point deadline)
{
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready = {child.stderrFd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const std::string more = ReadStderr(child);
        if (more.empty() && (ready.revents & POLLHUP))
            break;
        text += more;
    }
    return text;
}

// A saver that cannot be started (a name with a terminal's control sequences and a line break in
// it, say) is one line, the name and GLib's words about it shown escaped, so that nothing in them
// drives the terminal; the idle program goes on.
TEST(GnomeIdle, ASaverThatCannotStartIsOneEscapedLine)
{
    SKIP_WITHOUT("mutter", "dbus-daemon", "gdbus");
    DesktopSession mutter(DesktopConfig{Desktop::Mutter});
    ASSERT_TRUE(mutter.Ok()) << mutter.Error();
    const std::string hostile = "\x1b]0;pwned\a\x1b[31mRED\nsecond";
    const std::string shown = "\\x1b]0;pwned\\x07\\x1b[31mRED\\nsecond";
    Child idle = mutter.Start({TOVAN_GNOME_IDLE_EXE, "-timeout", "1", "--", hostile});
    const std::string line = ReadLineBy(idle, std::chrono::steady_clock::now() + std::chrono::seconds(20));
    const std::string start = "tovan-gnome-idle: cannot start " + shown + ": ";
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    EXPECT_EQ(line.find('\a'), std::string::npos) << line;
    // GLib names the program in its words too: escaped there as well.
    EXPECT_NE(line.find(shown, start.size()), std::string::npos) << line;
    EXPECT_TRUE(StopChild(idle, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(idle, 0), 0) << ReadStderr(idle);
}

TEST(GnomeIdle, SaysSoWithoutASessionBus)
{
    Child idle = Spawn({TOVAN_GNOME_IDLE_EXE}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
    EXPECT_EQ(ExitStatus(idle, 10000), 1);
    EXPECT_EQ(ReadStderr(idle), "tovan-gnome-idle: no session bus (DBUS_SESSION_BUS_ADDRESS)\n");
}

}  // namespace
