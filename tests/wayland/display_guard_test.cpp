// One full-screen saver per display: the lock file's name, a second taker turned away, a holder
// that ended (closed, or killed) holding nothing back, and what turns the guard off, with why.
#include "wayland/display_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "temp_dir.h"

namespace {

TEST(DisplayGuard, IsNamedAfterTheSocketInTheRuntimeFolder)
{
    EXPECT_EQ(GuardPath("wayland-1", "/run/user/1000"), "/run/user/1000/tovan-wayland-wayland-1.lock");
    EXPECT_EQ(GuardPath("/tmp/x/wayland-0", "/run/user/1000"),
              "/run/user/1000/tovan-wayland-_tmp_x_wayland-0.lock");
    EXPECT_EQ(GuardPath("wayland-1", ""), "");          // no runtime folder: no guard
    EXPECT_EQ(GuardPath("wayland-1", "relative"), "");  // nor a relative one
}

TEST(DisplayGuard, OneHolderAtATimeAndNoneLeftByOneThatEnded)
{
    TempDir dir;
    const std::string path = dir / "guard.lock";
    int first = -1, second = -1;
    std::string why;
    ASSERT_EQ(TakeDisplayGuard(path, first, why), GuardResult::Held);
    EXPECT_EQ(TakeDisplayGuard(path, second, why), GuardResult::Taken);
    EXPECT_EQ(second, -1);
    close(first);
    ASSERT_EQ(TakeDisplayGuard(path, second, why), GuardResult::Held) << "a closed holder held on";
    close(second);

    // A holder killed while it holds it: the kernel lets go.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = -1;
        std::string why;
        const char held = TakeDisplayGuard(path, fd, why) == GuardResult::Held ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    int fd = -1;
    EXPECT_EQ(TakeDisplayGuard(path, fd, why), GuardResult::Taken);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(TakeDisplayGuard(path, fd, why), GuardResult::Held) << "a killed holder held on";
    close(fd);
    close(ready[0]);
    close(ready[1]);
}

// Whatever is in the lock's place and is not this user's own regular file turns the guard off,
// says why, and is left as it was: nothing a link points at is made or touched.
TEST(DisplayGuard, WhatIsNotItsOwnFileTurnsItOffAndSaysWhy)
{
    TempDir dir;
    const std::string target = dir / "elsewhere";
    struct Case {
        const char* name;
        std::string path;
        std::function<bool(const std::string&)> make;  // what is put in the lock's place
        std::string why;
    };
    const std::string sticky = dir / "sticky";
    ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
    const Case cases[] = {
        {"a link", dir / "link.lock",
         [&](const std::string& p) { return symlink(target.c_str(), p.c_str()) == 0; },
         "'" + (dir / "link.lock") + "' is a symbolic link"},
        {"a FIFO", dir / "fifo.lock", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
         "'" + (dir / "fifo.lock") + "' is not a regular file"},
        {"a folder", dir / "folder.lock",
         [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
         "cannot open '" + (dir / "folder.lock") + "': Is a directory"},
        {"a folder that is missing", dir / "missing/guard.lock",
         [](const std::string&) { return true; },
         "cannot open '" + (dir / "missing/guard.lock") + "': No such file or directory"},
        {"a folder that may not be written", "/proc/tovan-wayland-guard.lock",
         [](const std::string&) { return true; },
         "cannot open '/proc/tovan-wayland-guard.lock': No such file or directory"},
        {"no runtime folder", "", [](const std::string&) { return true; }, "no runtime folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(c.path));
        int fd = -1;
        std::string why;
        EXPECT_EQ(TakeDisplayGuard(c.path, fd, why), GuardResult::Unguarded);
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(access(target.c_str(), F_OK), -1) << "the link was followed";

    // Another user's file in a sticky folder (as root: one given to nobody).
    if (geteuid() == 0) {
        const std::string theirs = sticky + "/guard.lock";
        const int made = open(theirs.c_str(), O_CREAT | O_WRONLY, 0666);
        ASSERT_GE(made, 0);
        close(made);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        int fd = -1;
        std::string why;
        EXPECT_EQ(TakeDisplayGuard(theirs, fd, why), GuardResult::Unguarded);
        EXPECT_EQ(why, "'" + theirs + "' belongs to another user");
        struct stat st;
        ASSERT_EQ(stat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << "their file was written";
    }
}

TEST(DisplayGuard, ARuntimeFolderUnsetOrRelativeIsNamed)
{
    EXPECT_EQ(RuntimeDirProblem(nullptr), "XDG_RUNTIME_DIR is not set");
    EXPECT_EQ(RuntimeDirProblem(""), "XDG_RUNTIME_DIR is not set");
    EXPECT_EQ(RuntimeDirProblem("run/user"), "XDG_RUNTIME_DIR 'run/user' is not an absolute path");
    EXPECT_EQ(RuntimeDirProblem("/run/user/1000"), "");
}

}  // namespace
