// MATE's screen saver (mate-screensaver, Debian 12's 1.26) with tovan chosen: the desktop entry the
// package ships lists tovan among its programs, and once activated it runs tovan, whose spirals
// are on the screen; its exit ends tovan. mate-screensaver runs on its own Xvfb, in a D-Bus session
// of its own (dbus-run-session), with its settings in a keyfile of the test's own.
//
// mate-screensaver takes a program only where it lies in XScreenSaver's folder,
// /usr/libexec/xscreensaver, as Debian installs its programs. The test puts its copy of tovan
// there in a mount namespace of its own (a bind mount over that folder, seen by the test's
// processes alone), so the system's folder is never written.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xsaver/locker_screen.h"
#include "xsaver/locker_support.h"
#include "xsaver/x_test_support.h"

namespace {

const char kHackFolder[] = "/usr/libexec/xscreensaver";

// The processes below `ancestor` whose command's first word is `program`.
int ProcessesBelow(pid_t ancestor, const std::string& program)
{
    int count = 0;
    for (const pid_t pid : DescendantsOf(ancestor)) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command;
        std::getline(cmdline, command, '\0');
        count += command == program;
    }
    return count;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(MateScreensaver, WithTovanChosenItRunsTovanWhoseSpiralsAreOnTheScreen)
{
    for (const char* program : {"/usr/bin/mate-screensaver", "/usr/bin/mate-screensaver-command",
                                "/usr/bin/dbus-run-session", "/usr/bin/unshare"}) {
        if (access(program, X_OK) != 0)
            GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh test installs it)";
    }
    // A private mount namespace: root's own, or, for anyone else, one of a user namespace.
    const std::vector<std::string> unshare =
        geteuid() == 0 ? std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private"}
                       : std::vector<std::string>{"/usr/bin/unshare", "--map-root-user", "--mount"};
    if (!RunCommand(":0", [&] { auto probe = unshare; probe.push_back("/bin/true"); return probe; }()))
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount fails), so tovan cannot "
                        "be put where mate-screensaver takes its programs without writing "
                     << kHackFolder;

    LockerScreen screen;
    ASSERT_NO_FATAL_FAILURE(screen.Start());
    const std::string dir = screen.scratch.Dir();
    for (const char* folder : {"/hacks", "/data", "/data/applications", "/data/applications/screensavers",
                               "/config", "/config/glib-2.0", "/config/glib-2.0/settings", "/home", "/run"})
        ASSERT_EQ(mkdir((dir + folder).c_str(), 0700), 0) << folder;
    ASSERT_TRUE(CopyExecutable(TOVAN_EXE, dir + "/hacks/tovan"));
    // The entry exactly as the package installs it.
    const std::string entry = ReadText(TOVAN_DESKTOP_ENTRY);
    ASSERT_NE(entry.find("Exec=/usr/libexec/xscreensaver/tovan --root\n"), std::string::npos) << entry;
    ASSERT_TRUE(WriteFile(dir + "/data/applications/screensavers/tovan.desktop", entry));
    // What the screen saver's preferences write when tovan is picked alone: the mode "single"
    // and its theme, the entry's name in the screensavers menu.
    ASSERT_TRUE(WriteFile(dir + "/config/glib-2.0/settings/keyfile",
                          "[org/mate/screensaver]\n"
                          "mode='single'\n"
                          "themes=['screensavers-tovan']\n"
                          "lock-enabled=false\n"
                          "idle-activation-enabled=false\n"));

    const std::string stop = dir + "/stop";
    const std::string session =
        "mate-screensaver --no-daemon & saver=$!\n"
        "for i in $(seq 100); do mate-screensaver-command --query >/dev/null 2>&1 && break; sleep 0.1; done\n"
        "mate-screensaver-command --activate || exit 3\n"
        "while [ ! -e '" + stop + "' ]; do sleep 0.1; done\n"
        "mate-screensaver-command --exit\n"
        "wait $saver\n";
    std::vector<std::string> args = unshare;
    for (const std::string& word :
         {std::string("/bin/sh"), std::string("-e"), std::string("-c"),
          "mount --bind '" + dir + "/hacks' " + kHackFolder + " && exec dbus-run-session -- sh -c \"$0\"", session})
        args.push_back(word);
    Child child = Spawn(args, {{"DISPLAY", screen.xvfb->Name()},
                               {"HOME", dir + "/home"},
                               {"XDG_CURRENT_DESKTOP", "MATE"},  // the entry is OnlyShowIn=MATE
                               {"XDG_DATA_DIRS", dir + "/data:/usr/share"},
                               {"XDG_CONFIG_HOME", dir + "/config"},
                               {"XDG_RUNTIME_DIR", dir + "/run"},
                               {"GSETTINGS_BACKEND", "keyfile"},
                               {"DBUS_SESSION_BUS_ADDRESS", ""}});
    ASSERT_GT(child.pid, 0);

    ScreenLook look;
    for (int i = 0; i < 300 && (look.paleYellow == 0 || look.lit <= 1000 || look.outOfOrder != 0); ++i) {
        SleepMs(100);
        if (WaitExit(child, 0))
            break;
        look = Look(CaptureRgb(screen.display, screen.root, 640, 480));
    }
    EXPECT_GT(look.paleYellow, 0) << "no fresh triangles on the screen: " << ReadStderr(child);
    EXPECT_GT(look.lit, 1000);
    EXPECT_EQ(look.outOfOrder, 0) << "colours that are not the animation's";
    EXPECT_EQ(ProcessesBelow(child.pid, std::string(kHackFolder) + "/tovan"), 1)
        << "mate-screensaver does not run tovan alone";

    ASSERT_TRUE(WriteFile(stop, ""));
    EXPECT_TRUE(WaitExit(child, 20000)) << ReadStderr(child);
    if (!child.exited)
        StopChild(child, SIGKILL, 5000);
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << ReadStderr(child);
}
