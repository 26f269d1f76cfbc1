// tovan-render as a user runs it: exit statuses, the one-line messages, and the files it leaves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "pinned_frames.h"
#include "png_read.h"
#include "temp_dir.h"
#include "test_files.h"
#include "tovan_version.h"

namespace {

struct RenderRun {
    int status;
    std::string out;
    std::string err;
};


// Runs tovan-render with the arguments (already shell-quoted where needed) in `dir`, after
// `prefix` (a command that runs it, such as setpriv).
RenderRun Render(const TempDir& dir, const std::string& args, const std::string& prefix = "")
{
    const std::string base = dir.Path() + "/../" + dir.Path().substr(5);
    const std::string outFile = base + ".out";
    const std::string errFile = base + ".err";
    const std::string command = "cd '" + dir.Path() + "' && " + prefix + " '" TOVAN_RENDER_EXE
                                "' " + args + " </dev/null >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(command.c_str());
    RenderRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(outFile), ReadWholeFile(errFile)};
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return run;
}

int Lines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// Starts tovan-render in `dir` without a shell, its output thrown away and the stop signals at
// their default actions whatever the test runner set.
pid_t StartRender(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {TOVAN_RENDER_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir.Path().c_str()) != 0)
            _exit(127);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// A hidden file is a temporary one: the pictures are f0000001.png and on.
bool HasHiddenFile(const TempDir& dir)
{
    for (const std::string& name : dir.Files())
        if (name[0] == '.')
            return true;
    return false;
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
        EXPECT_EQ(run.out, "");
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
    EXPECT_EQ(first.out, "");  // the seed goes to stderr only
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
        "--scale 0 --out a.png",        "--scale 9 --out a.png",    "--scale abc --out a.png",
        "--scale 1.5 --out a.png",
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

// At --scale N the PNG is the picture of --size with each pixel an N x N block, N times its size;
// --scale 1 is the picture itself.
TEST(TovanRenderCli, AtAScaleEachPixelOfThePictureIsABlock)
{
    TempDir dir;
    ASSERT_EQ(Render(dir, "--seed 5 --size 67x41 --frames 30 --out plain.png").status, 0);
    const RgbPicture plain = ReadPng(dir / "plain.png");
    ASSERT_TRUE(plain.ok);
    for (int scale : {1, 2, 3, 8}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const RenderRun run =
            Render(dir, "--seed 5 --size 67x41 --frames 30 --scale " + std::to_string(scale) + " --out s.png");
        ASSERT_EQ(run.status, 0) << run.err;
        const RgbPicture scaled = ReadPng(dir / "s.png");
        ASSERT_TRUE(scaled.ok);
        ASSERT_EQ(scaled.width, 67 * scale);
        ASSERT_EQ(scaled.height, 41 * scale);
        int wrong = 0;
        for (int y = 0; y < scaled.height; ++y)
            for (int x = 0; x < scaled.width; ++x)
                for (int c = 0; c < 3; ++c)
                    wrong += scaled.rgb[3 * (static_cast<std::size_t>(y) * scaled.width + x) + c] !=
                             plain.rgb[3 * (static_cast<std::size_t>(y / scale) * 67 + x / scale) + c];
        EXPECT_EQ(wrong, 0);
    }
    // Through standard output too.
    ASSERT_EQ(Render(dir, "--seed 5 --size 67x41 --frames 30 --scale 2 --out s.png").status, 0);
    const RenderRun piped = Render(dir, "--seed 5 --size 67x41 --frames 30 --scale 2 --out -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadWholeFile(dir / "s.png"));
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

TEST(TovanRenderCli, RunsInARowGetDifferentSeeds)
{
    // Three runs within the same second, as a script would start them.
    std::set<unsigned long> seeds;
    for (int run = 0; run < 3; ++run) {
        TempDir dir;
        const RenderRun result = Render(dir, "--size 8x8 --frames 1 --out a.png");
        ASSERT_EQ(result.status, 0) << result.err;
        unsigned long seed = 0;
        ASSERT_EQ(std::sscanf(result.err.c_str(), "tovan-render: seed %lu", &seed), 1)
            << result.err;
        seeds.insert(seed);
    }
    EXPECT_EQ(seeds.size(), 3u);
}

TEST(TovanRenderCli, UsageErrorsSayWhatIsWrong)
{
    struct Case { const char* args; const char* line; };
    const Case cases[] = {
        {"--size 32767x21846 --out a.png",
         "tovan-render: --size 32767x21846 is too large: a picture holds at most 2 GiB"},
        {"--size --frames 5 --out a.png", "tovan-render: --size needs a value"},
        {"--out a.png --size", "tovan-render: --size needs a value"},
        {"--out a.png extra", "tovan-render: unexpected argument 'extra'"},
        {"--every 5 --out a.png", "tovan-render: --every needs a numbered --out PATH"},
        {"--every 2 --out -", "tovan-render: --every needs a numbered --out PATH"},
        {"--frames 3 --every 5 --out 'f%d.png'",
         "tovan-render: --every 5 is more than --frames 3: no frame would be written"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RenderRun run = Render(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << c.args << ": " << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(dir.Files().empty()) << c.args;
    }
}

TEST(TovanRenderCli, AWrongOutputFolderIsFoundBeforeTheFirstFrame)
{
    // No --seed: a run that got as far as the frames would print its seed first.
    struct Case { const char* out; const char* line; };
    const Case cases[] = {
        {"nosuch/x.png", "tovan-render: cannot write 'nosuch/x.png': No such file or directory"},
        {"'nosuch/%04d.png'", "tovan-render: cannot write 'nosuch/0001.png': No such file"},
        {"notes.txt/x.png", "tovan-render: cannot write 'notes.txt/x.png': Not a directory"},
        {"sub", "tovan-render: cannot write 'sub': Is a directory"},
        {"sub/", "tovan-render: cannot write 'sub/': Is a directory"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ofstream(dir / "notes.txt") << "a file, not a folder";
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
        const RenderRun run =
            Render(dir, std::string("--size 320x240 --frames 200 --out ") + c.out);
        EXPECT_EQ(run.status, 1) << c.out;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << c.out << ": " << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"notes.txt", "sub"})) << c.out;
        rmdir((dir / "sub").c_str());
    }
}

TEST(TovanRenderCli, AReadOnlyFolderIsFoundBeforeTheFirstFrame)
{
    // Permission bits do not stop root, so as root the run is made as the user nobody.
    TempDir dir;
    std::string prefix;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr) << "no user nobody to run as";
        prefix = "/usr/bin/setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                 " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups";
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    }
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0555), 0);
    for (const char* out : {"ro/x.png", "'ro/%d.png'"}) {
        const RenderRun run =
            Render(dir, std::string("--size 320x240 --frames 200 --out ") + out, prefix);
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_NE(run.err.find("cannot write 'ro/"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
    rmdir((dir / "ro").c_str());
}

TEST(TovanRenderCli, DashWritesThePngToStandardOutput)
{
    TempDir dir;
    const RenderRun file = Render(dir, "--seed 5 --size 64x48 --frames 30 --out a.png");
    ASSERT_EQ(file.status, 0) << file.err;
    const RenderRun piped = Render(dir, "--seed 5 --size 64x48 --frames 30 --out -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_EQ(piped.out, ReadWholeFile(dir / "a.png"));
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"a.png"}));  // no file named "-"

    // A full disk behind the pipe is an I/O error, said once. The picture is larger than
    // libpng's buffer, so that libpng itself meets the failed write.
    const std::string errFile = dir / "err.txt";
    const int raw = std::system(("cd '" + dir.Path() + "' && '" TOVAN_RENDER_EXE
                                 "' --seed 1 --frames 200 --size 640x480 --out - >/dev/full"
                                 " 2>err.txt").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = ReadWholeFile(errFile);
    EXPECT_EQ(err.rfind("tovan-render: cannot write to standard output: ", 0), 0u) << err;
    EXPECT_EQ(Lines(err), 1) << err;
}

TEST(TovanRenderCli, AnInterruptedRunRemovesItsTemporaryFile)
{
    for (int sig : {SIGINT, SIGTERM}) {
        TempDir dir;
        const pid_t pid = StartRender(dir, {"--seed", "1", "--size", "1200x900", "--frames",
                                            "1000000", "--out", "f%07d.png"});
        ASSERT_GT(pid, 0);
        // Stop it while a picture is half written: then the signal is sure to find the
        // temporary file there.
        bool caught = false;
        bool running = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (running && !caught && std::chrono::steady_clock::now() < deadline) {
            if (!HasHiddenFile(dir)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            kill(pid, SIGSTOP);
            int status = 0;
            running = waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
            caught = running && HasHiddenFile(dir);
            if (running && !caught)
                kill(pid, SIGCONT);
        }
        kill(pid, caught ? sig : SIGKILL);
        kill(pid, SIGCONT);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(caught) << "never saw tovan-render writing a frame";
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_FALSE(HasHiddenFile(dir));
    }
}

TEST(TovanRenderCli, VersionIsOneLine)
{
    TempDir dir;
    const RenderRun run = Render(dir, "--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tovan " TOVAN_VERSION "\n");
    EXPECT_EQ(run.out, "tovan 1.0.0\n");
    EXPECT_EQ(run.err, "");
}

TEST(TovanRenderCli, HelpDescribesTheOptions)
{
    TempDir dir;
    const std::string out = dir / "help.txt";
    const int raw = std::system(("'" TOVAN_RENDER_EXE "' --help >'" + out + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string text = ReadWholeFile(out);
    for (const char* option : {"--size", "--scale", "--seed", "--frames", "--every", "--out", "--version",
                               "2 GiB", "- for standard output"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}
