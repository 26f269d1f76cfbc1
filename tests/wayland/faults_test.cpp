// Faults and signals: no compositor, the compositor lost while it runs, a stop signal, a bad
// option; and the start by swayidle on idle, ended by a key.
#include <signal.h>

#include <fstream>
#include <sstream>

#include "wait_until.h"
#include "wayland/sway_test.h"
#include "wayland/shm_buffer.h"
#include "test_files.h"

namespace {

// A process's state as /proc shows it: R running, S asleep in a wait, ...
char ProcessState(pid_t pid)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The name field in parentheses may itself hold spaces or ')', so the search is for the last
    // one: in "12 (a) b) S 1" it finds the one after b, and the state is two characters on. Text
    // too short for that gives '?'.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST(WaylandFaults, NoCompositorOrABadOptionIsOneLineAndItsStatus)
{
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        const char* line;
    };
    // Status 1 is for a failed connection, 2 for bad usage. WAYLAND_SOCKET is blanked too, since
    // libwayland prefers an inherited socket to WAYLAND_DISPLAY.
    const Case cases[] = {
        {{}, {{"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}}, 1,
         "tovan-wayland: no compositor: WAYLAND_DISPLAY is not set\n"},
        {{}, {{"WAYLAND_DISPLAY", "/nonexistent/wayland-9"}, {"WAYLAND_SOCKET", ""}}, 1,
         "tovan-wayland: cannot connect to the compositor '/nonexistent/wayland-9': No such file "
         "or directory\n"},
        {{"-frames", "x"}, {}, 2,
         "tovan-wayland: -frames needs a number from 0 to 2147483647, not 'x' (see tovan-wayland "
         "-help)\n"},
        {{"-root"}, {}, 2, "tovan-wayland: unknown option '-root' (see tovan-wayland -help)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), TOVAN_WAYLAND_EXE);
        Child saver = Spawn(args, c.env);
        EXPECT_EQ(ExitStatus(saver, 10000), c.status);
        EXPECT_EQ(ReadStderr(saver), c.line);
        StopChild(saver, SIGKILL, 1000);
    }
}

TEST(WaylandFaults, ABufferTooLargeIsAnErrorLine)
{
    ShmBuffer buffer;
    std::string error;
    // At four bytes a pixel this is 3,600,000,000 bytes, above the 2,147,483,647 that a wl_shm
    // pool's signed 32-bit size can hold. The null first argument means the size must be refused
    // before any use of it.
    EXPECT_FALSE(MakeShmBuffer(nullptr, PictureRect{0, 0, 30000, 30000}, buffer, error));
    EXPECT_EQ(error, "cannot make a buffer of 30000x30000 pixels: it is too large");
}

TEST(WaylandFaults, TheCompositorLostIsStatusOneAndOneLine)
{
    SKIP_WITHOUT("sway");
    // Declared outside the block so that it outlives the session and can still be examined after
    // sway is gone.
    Child saver;
    {
        START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
        saver = StartSaver(sway, {"-seed", "1"});
        ASSERT_TRUE(sway.WaitForTovan(10000)) << ReadStderr(saver);
        kill(sway.Pid(), SIGKILL);
    }
    EXPECT_EQ(ExitStatus(saver, 10000), 1);
    const std::string text = ReadStderr(saver);
    EXPECT_EQ(text.rfind("tovan-wayland: lost the connection to the compositor", 0), 0u) << text;
    // The first newline must be the last character. Empty text would pass here, as npos equals the
    // wrapped size() - 1, so the prefix check above is what rejects it.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    StopChild(saver, SIGKILL, 1000);
}

TEST(WaylandFaults, StopSignalsEndItWithStatusZero)
{
    SKIP_WITHOUT("sway");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Child saver = StartSaver(sway, {"-seed", "1"});
        ASSERT_TRUE(sway.WaitForTovan(10000)) << ReadStderr(saver);
        kill(saver.pid, signal);
        // By default each of these signals kills the process, so a zero status shows that the
        // saver caught it and left by itself.
        EXPECT_EQ(ExitStatus(saver, 5000), 0);
        StopChild(saver, SIGKILL, 1000);
    }
    // Also while it waits on a compositor that never answers: sway stopped in its tracks.
    const std::string log = sway.File("out") + "/stopped.log";
    // The kernel still accepts connections on a stopped process's listening socket, so the saver
    // connects and then gets no reply.
    kill(sway.Pid(), SIGSTOP);
    // WAYLAND_DEBUG makes libwayland print each request to stderr, which goes to the log; exec
    // leaves no shell in between to take the signal instead.
    Child saver = sway.Start({"sh", "-c", std::string("WAYLAND_DEBUG=1 exec ") +
                                              TOVAN_WAYLAND_EXE + " -seed 1 2> " + log});
    // Waiting for the answer: its first round trip asked for, and asleep.
    EXPECT_TRUE(WaitUntil(5s, [&] {
        return ReadWholeFile(log).find("-> wl_display@1.sync(") != std::string::npos &&
               ProcessState(saver.pid) == 'S';
    })) << "it did not come to wait on the compositor: " << ReadWholeFile(log);
    kill(saver.pid, SIGTERM);
    EXPECT_EQ(ExitStatus(saver, 5000), 0);
    // Only after the saver's exit is checked, or a late answer could have freed it; sway must run
    // again to act on a SIGTERM.
    kill(sway.Pid(), SIGCONT);
    StopChild(saver, SIGKILL, 1000);
}

TEST(WaylandIdle, SwayidleStartsItAndAKeyEndsIt)
{
    SKIP_WITHOUT("sway", "swayidle", "wtype");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
    ASSERT_TRUE(sway.AddInputDevices()) << "no input devices for the seat";
    const std::string status = sway.File("out") + "/status";
    // The saver is swayidle's descendant, not the test's, so the shell passes its exit status on
    // through a file.
    Child idle = sway.Start({"swayidle", "-w", "timeout", "2",
                             std::string(TOVAN_WAYLAND_EXE) + " -seed 1; echo $? > " + status});
    ASSERT_TRUE(sway.WaitForTovan(15000)) << ReadStderr(idle);
    ASSERT_EQ(sway.Run({"wtype", "a"}), 0);
    std::string text;
    // The redirection creates the file before echo fills it, so an empty read means try again; a
    // timeout shows up in the comparison below.
    WaitUntil(10s, [&] {
        std::ifstream in(status);
        std::getline(in, text);
        return !text.empty();
    });
    EXPECT_EQ(text, "0");
    EXPECT_FALSE(WaitExit(idle, 0)) << "swayidle ended: " << ReadStderr(idle);
    StopChild(idle, SIGTERM, 5000);
}

}  // namespace
