#include "output_file/interrupt_cleanup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "temp_dir.h"

namespace {

enum class Kept { Path, ClearedPath };

// In a child: install the cleanup (after setting `sig` to SIG_IGN when `ignoredBefore`), keep the
// file (or keep it and clear it again), then raise `sig`. Returns the child's wait status.
int RaiseInChild(int sig, const std::string& file, Kept kept, bool ignoredBefore)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(sig, ignoredBefore ? SIG_IGN : SIG_DFL);
        InstallInterruptCleanup();
        SetInterruptCleanupPath(file.c_str());
        if (kept == Kept::ClearedPath)
            ClearInterruptCleanupPath();
        raise(sig);
        _exit(0);  // reached only when the signal was ignored
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

TEST(InterruptCleanup, RemovesTheKeptFileAndEndsByTheSameSignal)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const std::string file = dir / ".a.png.tmp-1-0";
        std::ofstream(file) << "half a picture";
        const int status = RaiseInChild(sig, file, Kept::Path, false);
        ASSERT_TRUE(WIFSIGNALED(status)) << sig << ": " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(Exists(file)) << sig;
    }
}

TEST(InterruptCleanup, LeavesFilesNoLongerKeptAndSignalsIgnoredBefore)
{
    TempDir dir;
    const std::string file = dir / "a.png";  // a finished picture, renamed from its temporary
    std::ofstream(file) << "a picture";
    int status = RaiseInChild(SIGTERM, file, Kept::ClearedPath, false);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(Exists(file));

    // Started as with nohup: the ignored signal stays ignored and the run goes on.
    status = RaiseInChild(SIGHUP, file, Kept::Path, true);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Exists(file));
}
