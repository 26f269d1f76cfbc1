// tovan-gnome-idle under a headless mutter of the test's own: it starts the saver once mutter's
// idle monitor says the session has been idle for the timeout, starts no second copy while that
// one runs, starts it again after input ended it and the session is idle again, and ends on
// SIGTERM. Without a session bus it says so.
#include <signal.h>

#include <fstream>
#include <set>
#include <sstream>

// gtest before the X11 headers, whose None would clash with its own.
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
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        for (pid_t pid : ChildrenNamed(parent, "tovan-wayland"))
            if (pid != other)
                return pid;
        SleepMs(50);
    }
    return 0;
}

bool WaitGone(pid_t parent, pid_t pid, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (ChildrenNamed(parent, "tovan-wayland").count(pid) == 0)
            return true;
        SleepMs(50);
    }
    return false;
}

TEST(GnomeIdle, StartsTheSaverWhenTheSessionIsIdleOneCopyAtATime)
{
    SKIP_WITHOUT("mutter", "dbus-daemon", "gdbus");
    ASSERT_FALSE(MutterInputProgram().empty()) << "no mutter_input (gio-2.0 missing at build)";
    DesktopSession mutter(DesktopConfig{Desktop::Mutter});
    ASSERT_TRUE(mutter.Ok()) << mutter.Error();
    Child idle = mutter.Start({TOVAN_GNOME_IDLE_EXE, "-timeout", "1", "--", TOVAN_WAYLAND_EXE,
                               "-seed", "1"});
    const pid_t first = WaitForSaver(idle.pid, 15000);
    ASSERT_NE(first, 0) << "no saver: " << ReadStderr(idle);
    // A nudge too small to end the saver makes the session active; a second later mutter says
    // it is idle again, and the saver that runs is the only one.
    ASSERT_TRUE(mutter.Move(1, 0));
    SleepMs(2500);
    EXPECT_EQ(ChildrenNamed(idle.pid, "tovan-wayland"), std::set<pid_t>{first})
        << ReadStderr(idle);
    // A key ends it; once the session is idle again, a new one comes.
    ASSERT_TRUE(mutter.Key(kKeyA));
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

TEST(GnomeIdle, SaysSoWithoutASessionBus)
{
    Child idle = Spawn({TOVAN_GNOME_IDLE_EXE}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
    EXPECT_EQ(ExitStatus(idle, 10000), 1);
    EXPECT_EQ(ReadStderr(idle), "tovan-gnome-idle: no session bus (DBUS_SESSION_BUS_ADDRESS)\n");
}

}  // namespace
