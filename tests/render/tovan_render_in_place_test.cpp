// tovan-render writing over each kind of existing file (tests/output_file/in_place_cases.h) on
// a full disk, and stopped by a signal at a random moment: the file is its old self or the
// whole new picture, the same file, and no temporary file is left, beside it or in $TMPDIR.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "output_file/in_place_cases.h"

namespace {

// The bytes tovan-render writes with `args` to a plain new file.
std::string PlainPng(const std::vector<std::string>& args)
{
    TempDir dir;
    std::vector<std::string> argv = {TOVAN_RENDER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--out", dir / "plain.png"});
    const int status = WaitStatus(StartProgram(argv, false, dir.Path(), {}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return ReadWholeFile(dir / "plain.png");
}

std::string OldBytes()
{
    std::string old;
    for (int i = 0; i < 8000; ++i)
        old += static_cast<char>(i * 31 % 251);
    return old;
}

}  // namespace

TEST(TovanRenderInPlace, OnAFullDiskEachKindOfFileIsLeftAsItWas)
{
    // The picture (about 150 KB) cannot fit in what a 64 KiB disk has left.
    const std::vector<std::string> args = {"--seed", "1", "--size", "320x240", "--frames", "150"};
    const std::string old = OldBytes();
    for (const InPlaceCase& c : InPlaceCases()) {
        if (const std::string why = CaseUnavailable(c); geteuid() != 0 || !why.empty()) {
            std::printf("(%s: %s)\n", c.name, geteuid() != 0 ? "mounting a tmpfs needs root" : why.c_str());
            continue;
        }
        for (bool tmpdirOnDisk : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (tmpdirOnDisk ? ", TMPDIR on the full disk" : ", TMPDIR elsewhere"));
            TempDir scratch;
            ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
            std::vector<std::string> argv = {TOVAN_RENDER_EXE};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.insert(argv.end(), {"--out", "old.bin"});
            const FullDiskRun run = RunOnFullDisk(c, scratch.Path(), "old.bin", old, argv, tmpdirOnDisk);
            if (!run.skipped.empty())
                GTEST_SKIP() << run.skipped;
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.oldContent) << "the old bytes are gone";
            EXPECT_TRUE(run.sameFile) << "the file is not what it was";
            EXPECT_EQ(run.files, std::string(c.name) == "hard link" ? "old.bin old.bin.2" : "old.bin");
            EXPECT_EQ(run.tmpdirFiles, "");
        }
    }
}

TEST(TovanRenderInPlace, AStopSignalAtARandomMomentLeavesTheOldFileOrTheWholePicture)
{
    const std::vector<std::string> args = {"--seed", "2", "--size", "1600x1200", "--frames", "60"};
    const std::string picture = PlainPng(args);
    ASSERT_FALSE(picture.empty());
    const std::string old = OldBytes();
    std::mt19937 random(std::random_device{}());
    int oldLeft = 0, newLeft = 0;
    for (const InPlaceCase& c : InPlaceCases()) {
        if (const std::string why = CaseUnavailable(c); !why.empty()) {
            std::printf("(%s: %s)\n", c.name, why.c_str());
            continue;
        }
        // How long a whole run takes, to pick the moments within it.
        std::chrono::steady_clock::duration length{};
        for (int kill = 0; kill <= 12; ++kill) {
            const int sig = (const int[]){SIGINT, SIGTERM, SIGHUP}[kill % 3];
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig) + ", run " + std::to_string(kill));
            TempDir scratch;
            ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
            ASSERT_EQ(mkdir((scratch / "tmp").c_str(), 0777), 0);
            ASSERT_EQ(chmod((scratch / "tmp").c_str(), 01777), 0);
            const std::string made = PrepareCase(c, scratch / "d", "f.png", old);
            if (!made.empty())
                GTEST_SKIP() << made;
            const std::string file = scratch / "d/f.png";
            const FileIdentity before = IdentityOf(file);
            std::vector<std::string> argv = {TOVAN_RENDER_EXE};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.insert(argv.end(), {"--out", file});
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = StartProgram(argv, c.asNobody, scratch.Path(), {"TMPDIR=" + scratch / "tmp"});
            ASSERT_GT(pid, 0);
            if (kill == 0) {
                // The first run is whole: it measures the length.
                const int status = WaitStatus(pid);
                length = std::chrono::steady_clock::now() - start;
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            } else {
                // A moment within the run, the later half weighted as much as the first: the
                // writing is at its end.
                std::uniform_int_distribution<long long> at(0, std::chrono::duration_cast<std::chrono::microseconds>(length).count());
                std::this_thread::sleep_until(start + std::chrono::microseconds(at(random)));
                ::kill(pid, sig);
                WaitStatus(pid);
            }
            const std::string now = ReadWholeFile(file);
            EXPECT_TRUE(now == old || now == picture) << "a partial file of " << now.size() << " bytes";
            oldLeft += now == old;
            newLeft += now == picture;
            FileIdentity after = IdentityOf(file);
            if (now != old && (std::string(c.name) == "plain" || (c.needsRoot && !c.asNobody)))
                after.inode = before.inode;  // replaced, as it may be: a new inode, all else the same
            EXPECT_TRUE(after == before) << "the file is not what it was";
            const std::set<std::string> names = std::string(c.name) == "hard link"
                                                    ? std::set<std::string>{"f.png", "f.png.2"}
                                                    : std::set<std::string>{"f.png"};
            EXPECT_EQ(FilesIn(scratch / "d"), names);
            EXPECT_TRUE(FilesIn(scratch / "tmp").empty());
            chmod((scratch / "d").c_str(), 0755);
        }
    }
    std::printf("(%d runs stopped with the old file left, %d with the new picture)\n", oldLeft, newLeft);
}
