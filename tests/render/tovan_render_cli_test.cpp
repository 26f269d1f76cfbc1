// tovan-render as a user runs it: exit statuses, the one-line messages, and the files it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "pinned_frames.h"
#include "png_read.h"
#include "temp_dir.h"

namespace {

struct RenderRun {
    int status;
    std::string err;
};

// Runs tovan-render with the arguments (already shell-quoted where needed) in `dir`.
RenderRun Render(const TempDir& dir, const std::string& args)
{
    const std::string errFile = dir.Path() + "/../" + dir.Path().substr(5) + ".err";
    const std::string command = "cd '" + dir.Path() + "' && '" TOVAN_RENDER_EXE "' " + args +
                                " </dev/null >/dev/null 2>'" + errFile + "'";
    const int raw = std::system(command.c_str());
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(errFile.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

int Lines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

}  // namespace

TEST(TovanRenderCli, WritesThePinnedFrames)
{
    for (const PinnedFrame& pinned : kPinnedFrames) {
        TempDir dir;
        std::ostringstream args;
        args << "--seed " << pinned.seed << " --frames " << pinned.frames << " --size "
             << pinned.width << "x" << pinned.height << " --out a.png";
        const RenderRun run = Render(dir, args.str());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // a given seed is not echoed
        const RgbPicture picture = ReadPng(dir / "a.png");
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.width, pinned.width);
        EXPECT_EQ(picture.height, pinned.height);
        EXPECT_EQ(HashPicture(picture), pinned.hash) << args.str();
    }
}

TEST(TovanRenderCli, WithoutASeedItPrintsTheOneItUsedAndThatSeedRepeatsTheFrame)
{
    TempDir dir;
    const RenderRun first = Render(dir, "--size 64x48 --frames 40 --out a.png");
    ASSERT_EQ(first.status, 0) << first.err;
    unsigned long seed = 0;
    ASSERT_EQ(std::sscanf(first.err.c_str(), "tovan-render: seed %lu", &seed), 1) << first.err;
    const RenderRun again = Render(dir, "--size 64x48 --frames 40 --seed " + std::to_string(seed) + " --out b.png");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadPng(dir / "a.png").rgb, ReadPng(dir / "b.png").rgb);
}

TEST(TovanRenderCli, NumberedPathWritesEveryKthFrameAndTheLastEqualsASingleRender)
{
    TempDir dir;
    const RenderRun run = Render(dir, "--seed 3 --size 50x40 --frames 9 --every 3 --out 'f%03d.png'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"f003.png", "f006.png", "f009.png"}));
    ASSERT_EQ(Render(dir, "--seed 3 --size 50x40 --frames 9 --out single.png").status, 0);
    EXPECT_EQ(ReadPng(dir / "f009.png").rgb, ReadPng(dir / "single.png").rgb);
    EXPECT_NE(ReadPng(dir / "f003.png").rgb, ReadPng(dir / "f006.png").rgb);
}

TEST(TovanRenderCli, BadInputGetsOneLineStatusTwoAndNoFile)
{
    const char* cases[] = {
        "--size 0x10 --out a.png",      "--size 10x --out a.png",   "--size -5x5 --out a.png",
        "--size 40000x10 --out a.png",  "--seed 4294967296 --out a.png", "--every 0 --out 'a%d.png'",
        "--frames -1 --out a.png",      "--bogus --out a.png",      "--size 10x10",
        "--out 'a%s.png'",              "--out 'a%n.png'",          "--seed",
    };
    for (const char* args : cases) {
        TempDir dir;
        const RenderRun run = Render(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(Lines(run.err), 1) << args << ": " << run.err;
        EXPECT_EQ(run.err.rfind("tovan-render: ", 0), 0u) << run.err;
        EXPECT_TRUE(dir.Files().empty()) << args;
    }
}

TEST(TovanRenderCli, UnwritableOutputIsAnIoErrorThatLeavesNothing)
{
    TempDir dir;
    const RenderRun run = Render(dir, "--seed 1 --size 8x8 --frames 1 --out nowhere/a.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("nowhere/a.png"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.Files().empty());
}

TEST(TovanRenderCli, HelpDescribesTheOptions)
{
    TempDir dir;
    const std::string out = dir / "help.txt";
    const int raw = std::system(("'" TOVAN_RENDER_EXE "' --help >'" + out + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* option : {"--size", "--seed", "--frames", "--every", "--out"})
        EXPECT_NE(text.str().find(option), std::string::npos) << option;
}
