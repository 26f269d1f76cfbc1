// tovan-render writing over each kind of existing file (tests/output_file/in_place_cases.h) on
// a full disk, and stopped by a signal at a random moment: the file is its old self or the
// whole new picture, the same file, and no temporary file is left, beside it or in $TMPDIR.
#include <gtest/gtest.h>
#include <signal.h>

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
    std::vector<std::string> argv = {TOVAN_RENDER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--out", "old.bin"});
    ExpectFullDiskLeavesEachKindOfFile("old.bin", old, argv);
}

TEST(TovanRenderInPlace, AStopSignalAtARandomMomentLeavesTheOldFileOrTheWholePicture)
{
    const std::vector<std::string> args = {"--seed", "2", "--size", "1600x1200", "--frames", "60"};
    const std::string picture = PlainPng(args);
    ASSERT_FALSE(picture.empty());
    const std::string old = OldBytes();
    int oldLeft = 0, newLeft = 0;
    for (const InPlaceCase& c : InPlaceCases()) {
        if (const std::string why = CaseUnavailable(c); !why.empty()) {
            std::printf("(%s: %s)\n", c.name, why.c_str());
            continue;
        }
        std::vector<std::string> argv = {TOVAN_RENDER_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--out", "@DIR/f.png"});
        const std::pair<int, int> left = ExpectStopsLeaveOldOrNew(c, argv, "f.png", old, picture, 12);
        oldLeft += left.first;
        newLeft += left.second;
    }
    std::printf("(%d runs stopped with the old file left, %d with the new picture)\n", oldLeft, newLeft);
}
