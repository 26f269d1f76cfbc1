// One full-screen saver per display: the lock file's name, a second taker turned away, and a
// holder that ended (closed, or killed) holding nothing back.
#include "wayland/display_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ASSERT_EQ(TakeDisplayGuard(path, first), GuardResult::Held);
    EXPECT_EQ(TakeDisplayGuard(path, second), GuardResult::Taken);
    EXPECT_EQ(second, -1);
    close(first);
    ASSERT_EQ(TakeDisplayGuard(path, second), GuardResult::Held) << "a closed holder held on";
    close(second);

    // A holder killed while it holds it: the kernel lets go.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = -1;
        const char held = TakeDisplayGuard(path, fd) == GuardResult::Held ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    int fd = -1;
    EXPECT_EQ(TakeDisplayGuard(path, fd), GuardResult::Taken);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(TakeDisplayGuard(path, fd), GuardResult::Held) << "a killed holder held on";
    close(fd);
    close(ready[0]);
    close(ready[1]);
}

TEST(DisplayGuard, ALinkInItsPlaceIsNotFollowed)
{
    TempDir dir;
    const std::string target = dir / "elsewhere";
    const std::string path = dir / "guard.lock";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    int fd = -1;
    EXPECT_EQ(TakeDisplayGuard(path, fd), GuardResult::Unguarded);
    EXPECT_EQ(access(target.c_str(), F_OK), -1) << "the link was followed";
}

}  // namespace
