// The one-copy guard on sway holds or says why not, in one line: with no runtime folder to find the
// socket in, the saver cannot connect and says so once (not libwayland's line and its own); with
// the socket given as a path and no sound lock (no runtime folder, a missing or unwritable one, or
// a link, a FIFO, a folder or another user's file in the lock's place), it runs full screen and
// says once that the guard is off, touching nothing that was there.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "wait_until.h"
#include "wayland/sway_test.h"

namespace {

const uid_t kUser = 65534;  // nobody, whom the session's programs run as

// tovan-wayland with XDG_RUNTIME_DIR unset ("") or set, and `setEnv`.
Child StartWithRuntime(SwaySession& sway, const std::string& runtime,
                       const std::map<std::string, std::string>& setEnv = {})
{
    if (!runtime.empty()) {
        std::map<std::string, std::string> env = setEnv;
        env["XDG_RUNTIME_DIR"] = runtime;
        return StartSaver(sway, {"-seed", "1"}, env);
    }
    return sway.Start({"env", "-u", "XDG_RUNTIME_DIR", TOVAN_WAYLAND_EXE, "-seed", "1"}, setEnv);
}

// Whether the kernel refuses O_CREAT on another user's file in a sticky world-writable folder.
bool ProtectedRegular()
{
    std::ifstream in("/proc/sys/fs/protected_regular");
    int value = 0;
    return in >> value && value != 0;
}

// The session's socket as a path, which libwayland takes without XDG_RUNTIME_DIR.
std::string SocketPath(SwaySession& sway)
{
    std::string found;
    if (DIR* dir = opendir(sway.File("rt").c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                found = sway.File("rt") + "/" + name;
        }
        closedir(dir);
    }
    return found;
}

TEST(WaylandGuard, WithoutARuntimeFolderToFindTheSocketInItSaysSoOnce)
{
    SKIP_WITHOUT("sway");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
    const std::string display = SocketPath(sway).substr(sway.File("rt").size() + 1);
    struct Case {
        const char* runtime;  // "" unsets it
        std::string line;
    };
    const Case cases[] = {
        {"", "tovan-wayland: cannot connect to the compositor '" + display +
                 "': XDG_RUNTIME_DIR is not set\n"},
        {"rt", "tovan-wayland: cannot connect to the compositor '" + display +
                   "': XDG_RUNTIME_DIR 'rt' is not an absolute path\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_RUNTIME_DIR '") + c.runtime + "'");
        Child saver = StartWithRuntime(sway, c.runtime);
        EXPECT_EQ(ExitStatus(saver, 10000), 1);
        EXPECT_EQ(ReadStderr(saver), c.line);
    }
}

TEST(WaylandGuard, WithoutASoundLockItRunsAndSaysTheGuardIsOff)
{
    SKIP_WITHOUT("sway");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
    const std::string socket = SocketPath(sway);
    ASSERT_FALSE(socket.empty());
    std::string flat = socket;
    for (char& c : flat)
        if (c == '/')
            c = '_';
    const std::string lockName = "/tovan-wayland-" + flat + ".lock";
    const std::string elsewhere = sway.File("elsewhere");
    // A runtime folder of the user's own, with `make` run on the lock's path in it.
    auto own = [&sway](const std::string& name, mode_t mode) {
        const std::string dir = sway.File(name);
        return mkdir(dir.c_str(), mode) == 0 && chown(dir.c_str(), kUser, kUser) == 0 &&
               chmod(dir.c_str(), mode) == 0;
    };
    struct Case {
        const char* name;
        const char* runtime;  // a folder under the session's, or "" for none
        std::function<bool(const std::string& lock)> make;
        std::string why;  // what the line says, with LOCK for the lock's path
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR unset", "", [](const std::string&) { return true; },
         "XDG_RUNTIME_DIR is not set"},
        {"a missing folder", "missing", [](const std::string&) { return true; },
         "cannot open 'LOCK': No such file or directory"},
        {"a folder that may not be written", "root-owned",
         [&sway](const std::string&) { return mkdir(sway.File("root-owned").c_str(), 0755) == 0; },
         "cannot open 'LOCK': Permission denied"},
        {"a link in the lock's place", "link",
         [&](const std::string& lock) {
             return own("link", 0700) && symlink(elsewhere.c_str(), lock.c_str()) == 0;
         },
         "'LOCK' is a symbolic link"},
        {"a FIFO in the lock's place", "fifo",
         [&](const std::string& lock) {
             return own("fifo", 0700) && mkfifo(lock.c_str(), 0600) == 0 &&
                    chown(lock.c_str(), kUser, kUser) == 0;
         },
         "'LOCK' is not a regular file"},
        {"a folder in the lock's place", "folder",
         [&](const std::string& lock) {
             return own("folder", 0700) && mkdir(lock.c_str(), 0700) == 0 &&
                    chown(lock.c_str(), kUser, kUser) == 0;
         },
         "cannot open 'LOCK': Is a directory"},
        {"another user's file in a sticky folder", "sticky",
         [&](const std::string& lock) {
             const std::string dir = sway.File("sticky");
             if (mkdir(dir.c_str(), 01777) != 0 || chmod(dir.c_str(), 01777) != 0)
                 return false;
             // root's, which anyone may open
             const int fd = open(lock.c_str(), O_CREAT | O_WRONLY, 0666);
             return fd >= 0 && fchmod(fd, 0666) == 0 && close(fd) == 0;
         },
         // The kernel itself may refuse the open (fs.protected_regular).
         ProtectedRegular() ? "cannot open 'LOCK': Permission denied"
                            : "'LOCK' belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string runtime = *c.runtime ? sway.File(c.runtime) : "";
        const std::string lock = runtime + lockName;
        ASSERT_TRUE(c.make(lock));
        std::string why = c.why;
        if (why.find("LOCK") != std::string::npos)
            why.replace(why.find("LOCK"), 4, lock);
        Child saver = StartWithRuntime(sway, runtime, {{"WAYLAND_DISPLAY", socket}});
        EXPECT_TRUE(sway.WaitForTovan(10000)) << "not shown";
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0);
        EXPECT_EQ(ReadStderr(saver), "tovan-wayland: the one-copy guard is off (" + why +
                                         "): a second copy on this display would run beside "
                                         "this one\n");
        EXPECT_TRUE(WaitUntil(5s, [&] { return !sway.WaitForTovan(0); }, 100ms))
            << "its view stayed";
    }
    EXPECT_EQ(access(elsewhere.c_str(), F_OK), -1) << "the link was followed";
}

}  // namespace
