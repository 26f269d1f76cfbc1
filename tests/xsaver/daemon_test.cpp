// The real XScreenSaver daemon, set up in a scratch home to run only tovan: activated, it makes
// tovan draw spirals on its window; deactivated, tovan ends. The daemon refuses to start programs
// as root, so a root test runs it as the unprivileged user nobody.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "xsaver/locker_support.h"
#include "xsaver/x_test_support.h"

namespace {

TEST(XscreensaverDaemon, ActivateRunsTovanOnItsWindowAndDeactivateEndsIt)
{
    XvfbServer xvfb("640x480x24", {"-br"});
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);

    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Dir().empty());
    // A copy of its own that the daemon's user can surely run, whatever the build tree allows,
    // and that no other test's tovan shares, so its processes can be counted by their file.
    const std::string hack = scratch.Dir() + "/tovan";
    ASSERT_TRUE(CopyExecutable(TOVAN_EXE, hack));
    const std::string home = scratch.Dir() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(home + "/.xscreensaver", XscreensaverSettings(hack + " -root")));
    const std::vector<std::string> daemon = AsUnprivilegedUser(
        {"/usr/bin/xscreensaver", "-no-splash"}, {home, home + "/.xscreensaver"});
    ASSERT_FALSE(daemon.empty()) << "no user nobody to run the daemon as";
    Child xscreensaver = Spawn(daemon, {{"DISPLAY", xvfb.Name()}, {"HOME", home},
                                        {"XSCREENSAVER_WINDOW", ""}});
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        ready = RunCommand(xvfb.Name(), {"/usr/bin/xscreensaver-command", "-version"});
        if (!ready)
            SleepMs(200);
    }
    ASSERT_TRUE(ready) << "the daemon never answered: " << ReadStderr(xscreensaver);

    // Blank before.
    EXPECT_EQ(Look(CaptureRgb(display, root, 640, 480)).lit, 0);
    EXPECT_EQ(ProcessesRunning(hack).size(), 0u);

    ASSERT_TRUE(RunCommand(xvfb.Name(), {"/usr/bin/xscreensaver-command", "-activate"}));
    ScreenLook look;
    for (int i = 0; i < 300 && (look.paleYellow == 0 || look.lit <= 1000); ++i) {
        SleepMs(100);
        look = Look(CaptureRgb(display, root, 640, 480));
    }
    EXPECT_GT(look.paleYellow, 0) << "no fresh triangles on the screen";
    EXPECT_GT(look.lit, 1000);
    EXPECT_EQ(look.outOfOrder, 0) << "colours that are not the animation's";
    EXPECT_EQ(ProcessesRunning(hack).size(), 1u);

    ASSERT_TRUE(RunCommand(xvfb.Name(), {"/usr/bin/xscreensaver-command", "-deactivate"}));
    std::size_t running = 1;
    for (int i = 0; i < 200 && running != 0; ++i) {
        SleepMs(50);
        running = ProcessesRunning(hack).size();
    }
    EXPECT_EQ(running, 0u) << "tovan outlived the deactivation";
    int lit = -1;
    for (int i = 0; i < 200 && lit != 0; ++i) {
        lit = Look(CaptureRgb(display, root, 640, 480)).lit;
        if (lit != 0)
            SleepMs(50);
    }
    EXPECT_EQ(lit, 0) << "the screen did not come back";

    RunCommand(xvfb.Name(), {"/usr/bin/xscreensaver-command", "-exit"});
    StopChild(xscreensaver, SIGTERM, 10000);
    XCloseDisplay(display);
}

}  // namespace
