// The real XScreenSaver daemon, set up in a scratch home to run only tovan: activated, it makes
// tovan draw spirals on its window; deactivated, tovan ends. The daemon refuses to start programs
// as root, so a root test runs it as the unprivileged user nobody.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <dirent.h>
#include <ftw.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "xsaver/x_test_support.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    return std::remove(path);
}

// A scratch folder that the daemon's user may use, removed with all it holds.
class DaemonHome {
public:
    DaemonHome()
    {
        char pattern[] = "/tmp/tovan-daemon-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        chmod(dir_.c_str(), 0755);
    }
    ~DaemonHome()
    {
        if (!dir_.empty())
            nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

bool CopyExecutable(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

// How many running processes execute the file at `path`.
int ProcessesRunning(const std::string& path)
{
    int count = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path)
            ++count;
    }
    closedir(proc);
    return count;
}

bool RunCommand(const std::string& display, const std::vector<std::string>& args)
{
    Child child = Spawn(args, {{"DISPLAY", display}});
    if (!WaitExit(child, 20000)) {
        StopChild(child, SIGKILL, 5000);
        return false;
    }
    return WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
}

struct ScreenLook {
    int lit = 0;         // pixels that are not black
    int paleYellow = 0;  // pixels of a fresh triangle: 240, 240, 80
    int outOfOrder = 0;  // pixels whose channels do not fall from red to blue
};

// The animation's colours all have red >= green >= blue: a triangle starts at (240, 240, 80),
// red fades slower than green and blue, and sums capped at 255 keep that order.
ScreenLook Look(const std::vector<std::uint8_t>& rgb)
{
    ScreenLook look;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        look.lit += r != 0 || g != 0 || b != 0;
        look.paleYellow += r == 240 && g == 240 && b == 80;
        look.outOfOrder += r < g || g < b;
    }
    return look;
}

TEST(XscreensaverDaemon, ActivateRunsTovanOnItsWindowAndDeactivateEndsIt)
{
    XvfbServer xvfb("640x480x24", {"-br"});
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);

    DaemonHome scratch;
    ASSERT_FALSE(scratch.Dir().empty());
    // A copy of its own that the daemon's user can surely run, whatever the build tree allows,
    // and that no other test's tovan shares, so its processes can be counted by their file.
    const std::string hack = scratch.Dir() + "/tovan";
    ASSERT_TRUE(CopyExecutable(TOVAN_EXE, hack));
    const std::string home = scratch.Dir() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    {
        std::ofstream settings(home + "/.xscreensaver");
        settings << "mode:\t\tone\n"
                    "selected:\t0\n"
                    "timeout:\t0:30:00\n"
                    "cycle:\t\t0:30:00\n"
                    "lock:\t\tFalse\n"
                    "splash:\t\tFalse\n"
                    "fade:\t\tFalse\n"
                    "unfade:\t\tFalse\n"
                    "dpmsEnabled:\tFalse\n"
                    "grabDesktopImages: False\n"
                    "programs:\t\"Tovan\" "
                 << hack << " -root \\n\n";
        ASSERT_TRUE(settings.good());
    }
    std::vector<std::string> daemon = {"/usr/bin/xscreensaver", "-no-splash"};
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr) << "no user nobody to run the daemon as";
        ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chown((home + "/.xscreensaver").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        daemon.insert(daemon.begin(),
                      {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                       "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
    }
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
    EXPECT_EQ(ProcessesRunning(hack), 0);

    ASSERT_TRUE(RunCommand(xvfb.Name(), {"/usr/bin/xscreensaver-command", "-activate"}));
    ScreenLook look;
    for (int i = 0; i < 300 && (look.paleYellow == 0 || look.lit <= 1000); ++i) {
        SleepMs(100);
        look = Look(CaptureRgb(display, root, 640, 480));
    }
    EXPECT_GT(look.paleYellow, 0) << "no fresh triangles on the screen";
    EXPECT_GT(look.lit, 1000);
    EXPECT_EQ(look.outOfOrder, 0) << "colours that are not the animation's";
    EXPECT_EQ(ProcessesRunning(hack), 1);

    ASSERT_TRUE(RunCommand(xvfb.Name(), {"/usr/bin/xscreensaver-command", "-deactivate"}));
    int running = 1;
    for (int i = 0; i < 200 && running != 0; ++i) {
        SleepMs(50);
        running = ProcessesRunning(hack);
    }
    EXPECT_EQ(running, 0) << "tovan outlived the deactivation";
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
