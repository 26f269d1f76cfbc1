// MATE's screen saver (mate-screensaver, Debian 12's 1.26) with tovan chosen: the desktop entry the
// package ships lists tovan among its programs, and once activated it runs tovan, whose spirals
// are on the screen; its exit ends tovan. With tovan removed (its entry and program gone) and still
// chosen, it blanks the screen black and runs nothing, with no error: what the README's removal
// section says. mate-screensaver runs on its own Xvfb, in a D-Bus session of its own
// (dbus-run-session), with its settings in a keyfile of the test's own.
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

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "wait_until.h"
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

// mate-screensaver with tovan chosen, in a session of the test's own on `screen`: activated once
// it answers, and told to exit once the file `Stop()` names is there. With `installed`, tovan's
// program and desktop entry are where the package puts them; without, both are gone, as after
// `apt remove`, and only the setting that chose tovan is left.
class MateSession {
public:
    explicit MateSession(LockerScreen& screen) : screen_(screen), dir_(screen.scratch.Dir()) {}

    // A fatal failure where the session cannot be set up (call it in ASSERT_NO_FATAL_FAILURE).
    void Start(bool installed)
    {
        for (const char* folder : {"/hacks", "/data", "/data/applications", "/data/applications/screensavers",
                                   "/config", "/config/glib-2.0", "/config/glib-2.0/settings", "/home", "/run"})
            ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0700), 0) << folder;
        if (installed) {
            ASSERT_TRUE(CopyExecutable(TOVAN_EXE, dir_ + "/hacks/tovan"));
            // The entry exactly as the package installs it.
            const std::string entry = ReadText(TOVAN_DESKTOP_ENTRY);
            ASSERT_NE(entry.find("Exec=/usr/libexec/xscreensaver/tovan --root\n"), std::string::npos) << entry;
            ASSERT_TRUE(WriteFile(dir_ + "/data/applications/screensavers/tovan.desktop", entry));
        }
        // What the screen saver's preferences write when tovan is picked alone: the mode "single"
        // and its theme, the entry's name in the screensavers menu.
        ASSERT_TRUE(WriteFile(dir_ + "/config/glib-2.0/settings/keyfile",
                              "[org/mate/screensaver]\n"
                              "mode='single'\n"
                              "themes=['screensavers-tovan']\n"
                              "lock-enabled=false\n"
                              "idle-activation-enabled=false\n"));

        const std::string session =
            "mate-screensaver --no-daemon & saver=$!\n"
            "timeout 10 sh -c 'until mate-screensaver-command --query >/dev/null 2>&1; do sleep 0.1; done'\n"
            "mate-screensaver-command --activate || exit 3\n"
            "while [ ! -e '" + Stop() + "' ]; do sleep 0.1; done\n"
            "mate-screensaver-command --exit\n"
            "wait $saver\n";
        // A private mount namespace: root's own, or, for anyone else, one of a user namespace.
        std::vector<std::string> args = Unshare();
        for (const std::string& word :
             {std::string("/bin/sh"), std::string("-e"), std::string("-c"),
              "mount --bind '" + dir_ + "/hacks' " + kHackFolder + " && exec dbus-run-session -- sh -c \"$0\"", session})
            args.push_back(word);
        child = Spawn(args, {{"DISPLAY", screen_.xvfb->Name()},
                             {"HOME", dir_ + "/home"},
                             {"XDG_CURRENT_DESKTOP", "MATE"},  // the entry is OnlyShowIn=MATE
                             {"XDG_DATA_DIRS", dir_ + "/data:/usr/share"},
                             {"XDG_CONFIG_HOME", dir_ + "/config"},
                             {"XDG_RUNTIME_DIR", dir_ + "/run"},
                             {"GSETTINGS_BACKEND", "keyfile"},
                             {"DBUS_SESSION_BUS_ADDRESS", ""}});
        ASSERT_GT(child.pid, 0);
    }

    static std::vector<std::string> Unshare()
    {
        return geteuid() == 0
                   ? std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private"}
                   : std::vector<std::string>{"/usr/bin/unshare", "--map-root-user", "--mount"};
    }

    std::string Stop() const { return dir_ + "/stop"; }

    // Tells the session to end and waits for it; its exit status must be 0.
    void End()
    {
        ASSERT_TRUE(WriteFile(Stop(), ""));
        EXPECT_TRUE(WaitExit(child, 20000)) << ReadStderr(child);
        if (!child.exited)
            StopChild(child, SIGKILL, 5000);
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << ReadStderr(child);
    }

    Child child;

private:
    LockerScreen& screen_;
    std::string dir_;
};

// Skips the test where mate-screensaver or a mount namespace is not to be had.
#define SKIP_WITHOUT_MATE_SCREENSAVER()                                                              \
    do {                                                                                            \
        for (const char* program : {"/usr/bin/mate-screensaver", "/usr/bin/mate-screensaver-command", \
                                    "/usr/bin/dbus-run-session", "/usr/bin/unshare"})               \
            if (access(program, X_OK) != 0)                                                         \
                GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh test installs it)"; \
        std::vector<std::string> probe = MateSession::Unshare();                                    \
        probe.push_back("/bin/true");                                                               \
        if (!RunCommand(":0", probe))                                                               \
            GTEST_SKIP() << "no mount namespace can be made here (unshare --mount fails), so tovan " \
                            "cannot be put where mate-screensaver takes its programs without writing " \
                         << kHackFolder;                                                            \
    } while (false)

}  // namespace

TEST(MateScreensaver, WithTovanChosenItRunsTovanWhoseSpiralsAreOnTheScreen)
{
    SKIP_WITHOUT_MATE_SCREENSAVER();
    LockerScreen screen;
    ASSERT_NO_FATAL_FAILURE(screen.Start());
    MateSession session(screen);
    ASSERT_NO_FATAL_FAILURE(session.Start(true));

    ScreenLook look;
    WaitUntil(30s, [&] {
        look = Look(CaptureRgb(screen.display, screen.root, 640, 480));
        return (look.paleYellow > 0 && look.lit > 1000 && look.outOfOrder == 0) || WaitExit(session.child, 0);
    });
    EXPECT_GT(look.paleYellow, 0) << "no fresh triangles on the screen: " << ReadStderr(session.child);
    EXPECT_GT(look.lit, 1000);
    EXPECT_EQ(look.outOfOrder, 0) << "colours that are not the animation's";
    EXPECT_EQ(ProcessesBelow(session.child.pid, std::string(kHackFolder) + "/tovan"), 1)
        << "mate-screensaver does not run tovan alone";
    session.End();
}

// After `apt remove tovan` the setting that chose it stays: activated, mate-screensaver finds no
// theme of that name, runs no program and shows a black screen, as its default mode (a blank
// screen) does, with no error and no box. The root window is white, so that black is the saver's.
TEST(MateScreensaver, WithTovanChosenAndRemovedItBlanksTheScreenBlackAndRunsNothing)
{
    SKIP_WITHOUT_MATE_SCREENSAVER();
    LockerScreen screen;
    ASSERT_NO_FATAL_FAILURE(screen.Start());
    XSetWindowBackground(screen.display, screen.root, WhitePixel(screen.display, DefaultScreen(screen.display)));
    XClearWindow(screen.display, screen.root);
    XSync(screen.display, False);
    ASSERT_EQ(Look(CaptureRgb(screen.display, screen.root, 640, 480)).lit, 640 * 480);
    MateSession session(screen);
    ASSERT_NO_FATAL_FAILURE(session.Start(false));

    ScreenLook look;
    EXPECT_TRUE(WaitUntil(30s, [&] {
        look = Look(CaptureRgb(screen.display, screen.root, 640, 480));
        return look.lit == 0 || WaitExit(session.child, 0);
    })) << look.lit << " pixels not black: " << ReadStderr(session.child);
    EXPECT_FALSE(session.child.exited) << ReadStderr(session.child);
    EXPECT_EQ(look.lit, 0);
    // And it stays black: a program started for the theme would draw within its first frames.
    EXPECT_FALSE(WaitUntil(3s, [&] {
        look = Look(CaptureRgb(screen.display, screen.root, 640, 480));
        return look.lit != 0;
    })) << look.lit << " pixels not black";
    // Nothing but the screen saver's own processes, and nothing from XScreenSaver's folder.
    for (const pid_t pid : DescendantsOf(session.child.pid)) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command;
        std::getline(cmdline, command, '\0');
        EXPECT_NE(command.rfind(kHackFolder, 0), 0u) << command;
    }
    session.End();
}
