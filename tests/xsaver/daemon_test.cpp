// The real XScreenSaver daemon, set up by the README's and tovan(6)'s steps, by hand or with the
// command tovan-add-to-xscreensaver: from an empty home, and from the file that
// xscreensaver-settings writes, the steps choose tovan as the one program;
// activated, the daemon then runs tovan and no other program, which draws spirals on its window;
// deactivated, tovan ends. The daemon refuses to start programs as root, so a root test runs it,
// and the steps, as the unprivileged user nobody.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <climits>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wait_until.h"
#include "xsaver/locker_screen.h"
#include "xsaver/locker_support.h"
#include "xsaver/settings_programs.h"
#include "xsaver/x_test_support.h"

namespace {

// The files that the processes below `ancestor` execute, other than XScreenSaver's own programs
// (xscreensaver-gfx, the helpers it starts, and its children before they exec): the screen savers
// the daemon runs.
std::vector<std::string> SaversRunningUnder(pid_t ancestor)
{
    std::vector<std::string> savers;
    for (const pid_t pid : DescendantsOf(ancestor)) {
        char target[PATH_MAX];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;  // ended meanwhile
        const std::string file(target, static_cast<std::size_t>(n));
        if (file.compare(file.rfind('/') + 1, 12, "xscreensaver") != 0)
            savers.push_back(file);
    }
    return savers;
}

// The steps of "With XScreenSaver" in the README and in tovan(6), word for word, from the
// home the daemon's user starts with.
struct StepsCase {
    const char* name;
    const char* startingFile;  // ~/.xscreensaver before the steps; null: an empty home
    const char* steps;         // shell commands, run in that home as the daemon's user
};

// The layout that xscreensaver-settings 6.06 writes once a setting is changed: every setting,
// the mode random with no program selected, and `programs:` alone on its line, the list below it.
const char kDialogsFile[] =
    "# XScreenSaver Preferences File\n"
    "# Written by xscreensaver-settings 6.06 for nobody.\n"
    "\n"
    "timeout:\t0:10:00\n"
    "cycle:\t\t0:10:00\n"
    "lock:\t\tFalse\n"
    "fade:\t\tTrue\n"
    "\n"
    "mode:\t\trandom\n"
    "selected:\t-1\n"
    "\n"
    XSCREENSAVER_SETTINGS_PROGRAMS;

const StepsCase kStepsCases[] = {
    {"EmptyHome", nullptr,
     R"steps(cat > ~/.xscreensaver <<'EOF'
mode:     one
selected: 0
programs: "Tovan"  tovan -root  \n
EOF
)steps"},
    {"SettingsDialogsFile", kDialogsFile,
     R"steps(sed -i -e '/^programs:/a\  "Tovan"  tovan -root  \\n\\' \
       -e 's/^mode:.*/mode:     one/' -e 's/^selected:.*/selected: 0/' ~/.xscreensaver
)steps"},
    // The command, run once, or again (which must change nothing).
    {"CommandInEmptyHome", nullptr, "tovan-add-to-xscreensaver\n"},
    {"CommandOnTheSettingsDialogsFile", kDialogsFile, "tovan-add-to-xscreensaver\n"},
    {"CommandTwice", kDialogsFile, "tovan-add-to-xscreensaver\ntovan-add-to-xscreensaver\n"},
};

class XscreensaverDaemon : public testing::TestWithParam<StepsCase> {};

// The steps' text with every `tovan -root` naming our copy by its path, and the command ours
// told to list that copy: the daemon puts its own folder first in PATH, where an installed tovan
// may lie.
std::string WithProgram(std::string steps, const std::string& program, const std::string& command)
{
    const std::string name = "tovan -root";
    for (std::size_t at = steps.find(name); at != std::string::npos; at = steps.find(name, at + 1)) {
        steps.replace(at, name.size(), program + " -root");
        at += program.size();
    }
    const std::string commandName = "tovan-add-to-xscreensaver";
    const std::string ours = command + " --program " + program;
    for (std::size_t at = steps.find(commandName); at != std::string::npos; at = steps.find(commandName, at + ours.size()))
        steps.replace(at, commandName.size(), ours);
    return steps;
}

TEST_P(XscreensaverDaemon, AfterTheStepsActivateRunsTovanAloneOnItsWindowAndDeactivateEndsIt)
{
    const StepsCase& steps = GetParam();
    LockerScreen screen;
    ASSERT_NO_FATAL_FAILURE(screen.Start());
    // A copy of its own that the daemon's user can surely run, whatever the build tree allows,
    // and that no other test's tovan shares, so its processes can be counted by their file.
    const std::string hack = screen.scratch.Dir() + "/tovan";
    ASSERT_TRUE(CopyExecutable(TOVAN_EXE, hack));
    const std::string command = screen.scratch.Dir() + "/tovan-add-to-xscreensaver";
    ASSERT_TRUE(CopyExecutable(TOVAN_ADD_TO_XSCREENSAVER_EXE, command));
    const std::string home = screen.scratch.Dir() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    const std::string settings = home + "/.xscreensaver";
    std::vector<std::string> owned = {home};
    if (steps.startingFile != nullptr) {
        ASSERT_TRUE(WriteFile(settings, steps.startingFile));
        owned.push_back(settings);
    }
    const std::map<std::string, std::string> environment = {
        {"DISPLAY", screen.xvfb->Name()}, {"HOME", home}, {"XSCREENSAVER_WINDOW", ""}};

    // The daemon is running already when the steps are taken, as in a desktop session.
    // The daemon and the steps run as the same user.
    const std::vector<std::string> daemon =
        AsUnprivilegedUser({"/usr/bin/xscreensaver", "-no-splash"}, owned);
    ASSERT_FALSE(daemon.empty()) << "no user nobody to run the daemon as";
    Child xscreensaver = Spawn(daemon, environment);
    const bool ready = WaitUntil(20s, [&] {
        return RunCommand(screen.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-version"});
    }, 200ms);
    ASSERT_TRUE(ready) << "the daemon never answered: " << ReadStderr(xscreensaver);

    const std::vector<std::string> shell =
        AsUnprivilegedUser({"/bin/sh", "-e", "-c", WithProgram(steps.steps, hack, command)}, {});
    Child taken = Spawn(shell, environment);
    ASSERT_TRUE(WaitExit(taken, 20000));
    ASSERT_TRUE(WIFEXITED(taken.status) && WEXITSTATUS(taken.status) == 0)
        << "the steps failed: " << ReadStderr(taken);

    // Blank before.
    EXPECT_EQ(Look(CaptureRgb(screen.display, screen.root, 640, 480)).lit, 0);
    EXPECT_EQ(ProcessesRunning(hack).size(), 0u);

    ASSERT_TRUE(RunCommand(screen.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-activate"}));
    ScreenLook look;
    WaitUntil(30s, [&] {
        look = Look(CaptureRgb(screen.display, screen.root, 640, 480));
        return look.paleYellow > 0 && look.lit > 1000;
    }, 100ms);
    EXPECT_GT(look.paleYellow, 0) << "no fresh triangles on the screen";
    EXPECT_GT(look.lit, 1000);
    EXPECT_EQ(look.outOfOrder, 0) << "colours that are not the animation's";
    EXPECT_EQ(ProcessesRunning(hack).size(), 1u);
    EXPECT_EQ(SaversRunningUnder(xscreensaver.pid), std::vector<std::string>{hack})
        << "the daemon runs another program than tovan";

    ASSERT_TRUE(RunCommand(screen.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-deactivate"}));
    std::size_t running = 1;
    WaitUntil(10s, [&] {
        running = ProcessesRunning(hack).size();
        return running == 0;
    });
    EXPECT_EQ(running, 0u) << "tovan outlived the deactivation";
    int lit = -1;
    WaitUntil(10s, [&] {
        lit = Look(CaptureRgb(screen.display, screen.root, 640, 480)).lit;
        return lit == 0;
    });
    EXPECT_EQ(lit, 0) << "the screen did not come back";

    RunCommand(screen.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-exit"});
    StopChild(xscreensaver, SIGTERM, 10000);
}

INSTANTIATE_TEST_SUITE_P(Steps, XscreensaverDaemon, testing::ValuesIn(kStepsCases),
                         [](const testing::TestParamInfo<StepsCase>& info) { return info.param.name; });

}  // namespace
