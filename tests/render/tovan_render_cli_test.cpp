// tovan-render as a user runs it: exit statuses, the one-line messages, and the files it leaves.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "pinned_frames.h"
#include "png_read.h"
#include "saver/program_run.h"
#include "output_file/in_place_cases.h"
#include "output_file/special_files.h"
#include "temp_dir.h"
#include "test_files.h"
#include "tovan_version.h"

namespace {

// What one run left behind: its exit status, or -1 when the command did not exit normally, and all
// it wrote to the two output streams.
struct RenderRun {
    int status;
    std::string out;
    std::string err;
};


// Runs tovan-render with the arguments (already shell-quoted where needed) in `dir`, after
// `prefix` (a command that runs it, such as setpriv).
RenderRun Render(const TempDir& dir, const std::string& args, const std::string& prefix = "")
{
    // The captured output lies beside the test's folder and not in it, so that dir.Files() shows
    // only what tovan-render made. substr(5) drops a leading /tmp/: for /tmp/ab the base is
    // /tmp/ab/../ab, which gives /tmp/ab.out.
    const std::string base = dir.Path() + "/../" + dir.Path().substr(5);
    const std::string outFile = base + ".out";
    const std::string errFile = base + ".err";
    // The arguments go to the shell unchanged, so a case that holds a space or a % pattern brings
    // its own quotes. The cd comes first, so relative names in both the prefix and the arguments
    // are taken from the test's folder.
    const std::string command = "cd '" + dir.Path() + "' && " + prefix + " '" TOVAN_RENDER_EXE
                                "' " + args + " </dev/null >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit status, so it is unpacked first. The two
    // files are read here, before they are removed below.
    RenderRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(outFile), ReadWholeFile(errFile)};
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return run;
}

// Counts line feeds, not lines of text: a message without its final line feed counts 0, so a check
// for 1 also asks that the message is ended properly.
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
    // The program's path goes first, as argv[0]. With no shell between, the returned pid is
    // tovan-render's own, and signals sent to it reach the program itself.
    std::vector<std::string> argv = {TOVAN_RENDER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartProgram(argv, false, dir.Path(), {});
}

// A hidden file is a temporary one: the pictures are f0000001.png and on.
bool HasHiddenFile(const std::string& folder)
{
    // A folder that cannot be opened gives false, the same as one without hidden files. The
    // entries . and .. begin with a dot too, so they are left out by name.
    bool hidden = false;
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            hidden = hidden || (name[0] == '.' && name != "." && name != "..");
        }
        closedir(listing);
    }
    return hidden;
}

// The bytes tovan-render writes with `args` to a plain new file.
std::string PlainPng(const std::string& args)
{
    TempDir plain;
    const RenderRun run = Render(plain, args + " --out plain.png");
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns nothing.
    // After a failed run the caller still gets whatever the file holds, and the failure is already
    // recorded.
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadWholeFile(plain / "plain.png");
}

// Runs tovan-render in `dir` with its standard output a pipe; the bytes that came through it
// go to `piped`.
RenderRun RenderIntoPipe(const TempDir& dir, const std::string& args, std::string& piped)
{
    // Only the errors go to a file here, beside the folder as in Render; standard output is left
    // to popen, which makes it the pipe.
    const std::string errFile = dir.Path() + "/../" + dir.Path().substr(5) + ".err";
    const std::string command = "cd '" + dir.Path() + "' && '" TOVAN_RENDER_EXE "' " + args +
                                " </dev/null 2>'" + errFile + "'";
    piped.clear();
    // The status stays -1 if popen cannot start the command.
    RenderRun run = {-1, "", ""};
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until the writer closes its end, and only then calls pclose. Waiting first could
        // hang: a picture larger than the pipe would block the writer while nobody reads.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            piped.append(buffer, got);
        const int raw = pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    run.err = ReadWholeFile(errFile);
    std::remove(errFile.c_str());
    return run;
}

// The reading end of a named pipe, opened before the run so that tovan-render's open of the
// other end does not wait; what arrived is read after the run (a small picture fits in the
// pipe's buffer). A run that never opened the pipe leaves it empty instead of hanging the test.
class PipeReader {
public:
    // O_NONBLOCK lets the open succeed at once though no writer is there yet, and it makes the
    // later reads return instead of waiting.
    explicit PipeReader(const std::string& fifo)
        : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~PipeReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // The object owns its descriptor; a copy would close the same number a second time.
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool Open() const { return fd_ >= 0; }
    std::string Arrived() const
    {
        // Stops at 0, which means no writer has the pipe open, and at -1, which means there is
        // nothing to read now. Reading takes the bytes out of the pipe, so a second call would not
        // return them again.
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int fd_;
};

// The arguments that make tovan-render run as the user nobody, for a test of permission bits
// (which do not stop root); "" for a user who is not root.
std::string AsNobody(const TempDir& dir)
{
    if (geteuid() != 0)
        return "";
    // getpwnam returns a null pointer when there is no such user. The test is then marked failed
    // but runs on as the present user.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        ADD_FAILURE() << "no user nobody to run as";
        return "";
    }
    // The other user has to be able to enter the folder to work in it. 0755 gives that but no
    // right to create files there; a test that needs this right opens the folder further itself.
    EXPECT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // Without --clear-groups the run would keep root's extra groups, and a file's group bits could
    // still let it in.
    return "/usr/bin/setpriv --reuid=" + std::to_string(nobody->pw_uid) +
           " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups";
}

// Makes the links of a case: each {name, target} in `dir`.
void MakeLinks(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& links)
{
    // The links are made in the order given and a target need not exist. A failed ASSERT leaves
    // only this helper, so the calling test goes on with the failure recorded.
    for (const auto& link : links)
        ASSERT_EQ(symlink(link.second.c_str(), (dir / link.first).c_str()), 0)
            << link.first << ": " << std::strerror(errno);
}

}  // namespace

TEST(TovanRenderCli, WritesThePinnedFrames)
{
    // The hash is taken from the decoded pixels, not from the file's bytes, so a different
    // compression of the same picture would still match. The row with 0 frames checks that a
    // picture is written even when no tick has run.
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
    // sscanf returns 1 only when the text before the number matches and a number follows, so this
    // checks the message and reads the seed in one step.
    ASSERT_EQ(std::sscanf(first.err.c_str(), "tovan-render: seed %lu", &seed), 1) << first.err;
    EXPECT_EQ(first.out, "");  // the seed goes to stderr only
    // Everything but the seed and the file name is as in the first run, so equal pixels show that
    // the printed seed was the one used.
    const RenderRun again = Render(dir, "--size 64x48 --frames 40 --seed " + std::to_string(seed) + " --out b.png");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadPng(dir / "a.png").rgb, ReadPng(dir / "b.png").rgb);
}

TEST(TovanRenderCli, NumberedPathWritesEveryKthFrameAndTheLastEqualsASingleRender)
{
    TempDir dir;
    const RenderRun run = Render(dir, "--seed 3 --size 50x40 --frames 9 --every 3 --out 'f%03d.png'");
    ASSERT_EQ(run.status, 0) << run.err;
    // With 9 frames and --every 3 the frames 3, 6 and 9 are written, and %03d pads their numbers
    // to three digits.
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"f003.png", "f006.png", "f009.png"}));
    ASSERT_EQ(Render(dir, "--seed 3 --size 50x40 --frames 9 --out single.png").status, 0);
    EXPECT_EQ(ReadPng(dir / "f009.png").rgb, ReadPng(dir / "single.png").rgb);
    // Guards against a run that writes the same picture under every number, which the check of the
    // names alone would pass.
    EXPECT_NE(ReadPng(dir / "f003.png").rgb, ReadPng(dir / "f006.png").rgb);
}

TEST(TovanRenderCli, BadInputGetsOneLineStatusTwoAndNoFile)
{
    // Several values sit just past a limit: 4294967296 is 2^32, one more than 32 bits hold, and 0
    // and 9 lie on either side of the scales 1 to 8 that the scale test below uses. \"--size
    // 10x10\" is well formed but names no output, and \"--seed\" has no value after it.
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
        // Status 2 stands for a mistake in the arguments; output that cannot be written gives 1 in
        // the tests below.
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(Lines(run.err), 1) << args << ": " << run.err;
        // rfind with position 0 can match only at the start, so 0 means that the message begins
        // with the program's name.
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
    // 3 divides neither 67 nor 41, and 8 is the largest scale accepted, as 9 is refused in the
    // test of bad input.
    for (int scale : {1, 2, 3, 8}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const RenderRun run =
            Render(dir, "--seed 5 --size 67x41 --frames 30 --scale " + std::to_string(scale) + " --out s.png");
        ASSERT_EQ(run.status, 0) << run.err;
        const RgbPicture scaled = ReadPng(dir / "s.png");
        ASSERT_TRUE(scaled.ok);
        // These have to be ASSERTs: the loops below index both pictures by these sizes and would
        // read past the end if they were wrong.
        ASSERT_EQ(scaled.width, 67 * scale);
        ASSERT_EQ(scaled.height, 41 * scale);
        // Counts wrong bytes, so that a broken picture gives one failure with a number and not one
        // for each of its thousands of bytes.
        int wrong = 0;
        // Pixel (x, y) of the large picture must equal pixel (x / scale, y / scale) of the plain
        // one. At scale 3, (5, 7) falls in the block of (1, 2), whose bytes start at 3 * (2 * 67 +
        // 1) = 405.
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
    // The message must name the path as the user gave it, so that one of several outputs can be
    // told from the rest.
    EXPECT_NE(run.err.find("nowhere/a.png"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.Files().empty());
}

TEST(TovanRenderCli, RunsInARowGetDifferentSeeds)
{
    // Three runs within the same second, as a script would start them.
    std::set<unsigned long> seeds;
    // Each run has a folder of its own, so the seed is the only thing that can carry over from one
    // run to the next. The set drops duplicates: two equal seeds would leave fewer than three
    // entries.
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
    // The first size sits right at the limit: 3 * 32767 * 21846 is 2147483646 bytes, two short of
    // 2 GiB. With each row padded to a multiple of 4 bytes, as in a DIB, it is 98304 * 21846 =
    // 2147549184 and over. The second row checks that --size does not take the option after it as
    // its value.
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
        // Only the start is compared, so the message may say more after it; the count of line
        // feeds below still holds it to one line.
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
    // A numbered path is tried under its first name, so %04d appears in the message as 0001. For a
    // link the message gives the link's name and not that of its target.
    const Case cases[] = {
        {"nosuch/x.png", "tovan-render: cannot write 'nosuch/x.png': No such file or directory"},
        {"'nosuch/%04d.png'", "tovan-render: cannot write 'nosuch/0001.png': No such file"},
        {"notes.txt/x.png", "tovan-render: cannot write 'notes.txt/x.png': Not a directory"},
        {"sub", "tovan-render: cannot write 'sub': Is a directory"},
        {"sub/", "tovan-render: cannot write 'sub/': Is a directory"},
        {"ldir", "tovan-render: cannot write 'ldir': Is a directory"},
        {"lnowhere", "tovan-render: cannot write 'lnowhere': No such file or directory"},
        {"loop", "tovan-render: cannot write 'loop': Too many levels of symbolic links"},
        {"sock", "tovan-render: cannot write 'sock': No such device or address"},
        {"lsock", "tovan-render: cannot write 'lsock': No such device or address"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ofstream(dir / "notes.txt") << "a file, not a folder";
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
        ASSERT_TRUE(MakeSocketFile(dir / "sock"));
        MakeLinks(dir, {{"ldir", "sub"}, {"lnowhere", "nosuch/x.png"}, {"loop", "loop"},
                        {"lsock", "sock"}});
        // 200 frames are asked for but none should be drawn: the error has to come first, and the
        // seed line that goes with drawing would break both the comparison and the count of lines.
        const RenderRun run =
            Render(dir, std::string("--size 320x240 --frames 200 --out ") + c.out);
        EXPECT_EQ(run.status, 1) << c.out;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << c.out << ": " << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"notes.txt", "sub", "sock", "ldir",
                                                      "lnowhere", "loop", "lsock"}))
            << c.out;
        // The names alone would not show a socket or a link that had been replaced by a plain
        // file, so the kinds are checked as well.
        EXPECT_EQ(KindOf(dir / "sock"), S_IFSOCK) << c.out;
        EXPECT_EQ(KindOf(dir / "lnowhere"), S_IFLNK) << c.out;
        rmdir((dir / "sub").c_str());
    }
}

TEST(TovanRenderCli, AReadOnlyFolderIsFoundBeforeTheFirstFrame)
{
    // Permission bits do not stop root, so as root the run is made as the user nobody.
    TempDir dir;
    // Made before the folders below, since AsNobody also opens the test's folder to the other
    // user. The prefix is empty for a runner who is not root, whom the permission bits stop
    // anyway.
    const std::string prefix = AsNobody(dir);
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0555), 0);
    // The folder that counts is the link target's, not the writable one of the link.
    ASSERT_EQ(mkdir((dir / "w").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "w").c_str(), 0777), 0);  // whatever the umask
    MakeLinks(dir, {{"w/toro.png", "../ro/x.png"}});
    // The three names reach the same read-only folder: directly, by a numbered path, and by a link
    // that lies in a writable folder.
    for (const char* out : {"ro/x.png", "'ro/%d.png'", "w/toro.png"}) {
        const RenderRun run =
            Render(dir, std::string("--size 320x240 --frames 200 --out ") + out, prefix);
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_NE(run.err.find("cannot write '"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
    // A writer that replaced the link in w, where it may write, would have left a plain file here
    // in place of the link.
    EXPECT_EQ(LinkTarget(dir / "w/toro.png"), "../ro/x.png");
    // Files() lists the top folder only, so the link inside w does not show up in this set.
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"ro", "w"}));
    rmdir((dir / "ro").c_str());
}

TEST(TovanRenderCli, ALinkInAReadOnlyFolderWritesTheFileItNamesInAWritableOne)
{
    TempDir dir;
    const std::string prefix = AsNobody(dir);
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "w").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "w").c_str(), 0777), 0);  // whatever the umask
    MakeLinks(dir, {{"ro/out.png", "../w/x.png"}});
    // The folder is closed only after the link is in it, because a runner who is not root could
    // not create the link in a 0555 folder.
    ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
    const RenderRun run = Render(dir, "--seed 2 --size 64x48 --frames 20 --out ro/out.png", prefix);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The same seed, size and frame count give the same bytes, so a picture drawn in another
    // folder can serve as the expected one.
    EXPECT_EQ(ReadWholeFile(dir / "w/x.png"), PlainPng("--seed 2 --size 64x48 --frames 20"));
    EXPECT_EQ(LinkTarget(dir / "ro/out.png"), "../w/x.png");
    // The temporary file belongs in the folder of the file written, which is w here; none may be
    // left in it after the run.
    EXPECT_FALSE(HasHiddenFile(dir / "w"));
    // Gives the owner write permission back, without which the link inside could not be deleted by
    // a runner who is not root.
    chmod((dir / "ro").c_str(), 0755);
}

TEST(TovanRenderCli, LinksAreFollowedAndTheFileTheyNameIsReplacedInItsOwnFolder)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> links;
        const char* out;
        const char* picture;  // the file that gets it
    };
    const Case cases[] = {
        {{{"lnk.png", "real.png"}}, "lnk.png", "real.png"},
        {{{"lnk.png", "new.png"}}, "lnk.png", "new.png"},         // not there yet
        {{{"sub/lnk.png", "pic.png"}}, "sub/lnk.png", "sub/pic.png"},  // relative to its folder
        {{{"a.png", "b.png"}, {"b.png", "pics/real.png"}}, "a.png", "pics/real.png"},
        {{{"a.png", "sub/b.png"}, {"sub/b.png", "../pics/new.png"}}, "a.png", "pics/new.png"},
        {{{"sub/lnk.png", "/ABS/pics/new.png"}}, "sub/lnk.png", "pics/new.png"},
    };
    // Drawn once, since each case below uses the same seed, size and frame count and must give
    // these very bytes.
    const std::string plain = PlainPng("--seed 4 --size 64x48 --frames 25");
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "pics").c_str(), 0755), 0);
        std::ofstream(dir / "real.png") << "the old picture";
        std::ofstream(dir / "pics/real.png") << "the old picture";
        std::vector<std::pair<std::string, std::string>> links = c.links;
        // The scratch folder's path is not known when the table is written, so /ABS stands for it.
        // substr(4) drops those four characters and keeps the slash: /ABS/pics/new.png becomes the
        // folder's path followed by /pics/new.png.
        for (auto& link : links)
            if (link.second.rfind("/ABS/", 0) == 0)
                link.second = dir.Path() + link.second.substr(4);
        MakeLinks(dir, links);
        const RenderRun run =
            Render(dir, std::string("--seed 4 --size 64x48 --frames 25 --out ") + c.out);
        EXPECT_EQ(run.status, 0) << c.out << ": " << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadWholeFile(dir / c.picture), plain) << c.out;
        // The name that gets the picture must be a plain file, and the links must still hold the
        // text they were made with.
        EXPECT_EQ(KindOf(dir / c.picture), S_IFREG) << c.out;
        for (const auto& link : links)
            EXPECT_EQ(LinkTarget(dir / link.first), link.second) << c.out;
        // real.png is there in every case, so where it is not the target it shows that no other
        // file was touched.
        if (std::string(c.picture) != "real.png") {
            EXPECT_EQ(ReadWholeFile(dir / "real.png"), "the old picture") << c.out;
        }
        for (const char* folder : {"", "sub", "pics"})
            EXPECT_FALSE(HasHiddenFile(dir / folder)) << c.out << ": " << folder;
    }
}

TEST(TovanRenderCli, ANamedPipeOrALinkToOneIsWrittenInPlaceAndStaysAPipe)
{
    const std::string plain = PlainPng("--seed 5 --size 64x48 --frames 30");
    // The three names lead to the same pipe: its own name, a link beside it, and a link in another
    // folder with a relative target.
    for (const char* out : {"p", "lp", "sub/lp"}) {
        TempDir dir;
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
        ASSERT_EQ(mkfifo((dir / "p").c_str(), 0644), 0);
        MakeLinks(dir, {{"lp", "p"}, {"sub/lp", "../p"}});
        // Opened before the run: a writer's open of a named pipe waits until there is a reader,
        // and the test reads only once the run is over.
        const PipeReader reader(dir / "p");
        ASSERT_TRUE(reader.Open());
        const RenderRun run =
            Render(dir, std::string("--seed 5 --size 64x48 --frames 30 --out ") + out);
        EXPECT_EQ(run.status, 0) << out << ": " << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(reader.Arrived(), plain) << out;
        // A picture written to a temporary file and renamed over the name would have turned the
        // pipe into a plain file, with nothing arriving at the reader.
        EXPECT_EQ(KindOf(dir / "p"), S_IFIFO) << out;
        EXPECT_EQ(LinkTarget(dir / "lp"), "p");
        EXPECT_EQ(LinkTarget(dir / "sub/lp"), "../p");
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"p", "lp", "sub"})) << out;
        EXPECT_FALSE(HasHiddenFile(dir / "sub")) << out;
    }
}

TEST(TovanRenderCli, ALinkToStandardOutputWritesWhereStandardOutputGoes)
{
    // As /dev/stdout is, with a link of our own: a mistake must not replace the system's.
    const std::string plain = PlainPng("--seed 6 --size 64x48 --frames 35");
    const std::string args = "--seed 6 --size 64x48 --frames 35 --out out";
    TempDir dir;
    // The link names the descriptor of whichever process opens it, so in the run it means
    // tovan-render's own standard output and not the test's.
    MakeLinks(dir, {{"out", "/proc/self/fd/1"}});
    std::string piped;
    const RenderRun intoPipe = RenderIntoPipe(dir, args, piped);
    EXPECT_EQ(intoPipe.status, 0) << intoPipe.err;
    EXPECT_EQ(intoPipe.err, "");
    EXPECT_EQ(piped, plain);
    EXPECT_EQ(LinkTarget(dir / "out"), "/proc/self/fd/1");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"out"}));

    // Standard output a file: it gets the picture.
    const RenderRun intoFile = Render(dir, args);
    EXPECT_EQ(intoFile.status, 0) << intoFile.err;
    EXPECT_EQ(intoFile.out, plain);
    EXPECT_EQ(LinkTarget(dir / "out"), "/proc/self/fd/1");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"out"}));
}

TEST(TovanRenderCli, NumberedOutputsFollowLinksAndWritePipesInPlace)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "pics").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "f2.png").c_str(), 0644), 0);
    MakeLinks(dir, {{"f1.png", "pics/one.png"}});
    const PipeReader reader(dir / "f2.png");
    ASSERT_TRUE(reader.Open());
    // One run meets three kinds of output: f1.png is a link to a file not there yet, f2.png is a
    // pipe, and f3.png is a new name. The choice therefore has to be made for each frame and not
    // once for the run.
    const RenderRun run = Render(dir, "--seed 8 --size 64x48 --frames 3 --out 'f%d.png'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Frame n of a longer run must be the picture that a run of n frames ends with, which is what
    // the three expected files are.
    EXPECT_EQ(ReadWholeFile(dir / "pics/one.png"), PlainPng("--seed 8 --size 64x48 --frames 1"));
    EXPECT_EQ(reader.Arrived(), PlainPng("--seed 8 --size 64x48 --frames 2"));
    EXPECT_EQ(ReadWholeFile(dir / "f3.png"), PlainPng("--seed 8 --size 64x48 --frames 3"));
    EXPECT_EQ(LinkTarget(dir / "f1.png"), "pics/one.png");
    EXPECT_EQ(KindOf(dir / "f2.png"), S_IFIFO);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"pics", "f1.png", "f2.png", "f3.png"}));
    EXPECT_FALSE(HasHiddenFile(dir / "pics"));
}

TEST(TovanRenderCli, ADeviceIsWrittenInPlaceAndItsWriteErrorIsOneLine)
{
    // Device nodes of our own, the kernel's null (1, 3) and full (1, 7) devices: a mistake must
    // not replace the system's /dev/null or /dev/full.
    TempDir dir;
    const dev_t null = makedev(1, 3);
    const dev_t full = makedev(1, 7);
    for (const auto& node : {std::make_pair("null", null), std::make_pair("full", full),
                             std::make_pair("d1", null), std::make_pair("d2", full)}) {
        // Making a device node needs a privilege that an ordinary user lacks, so the test is
        // skipped there and not failed.
        if (mknod((dir / node.first).c_str(), S_IFCHR | 0666, node.second) != 0)
            GTEST_SKIP() << "cannot make a device node here (mknod: " << std::strerror(errno)
                         << "; it needs root)";
    }
    // On a file system mounted nodev the nodes can be made but not opened, so an open is tried
    // before anything is expected of them.
    const int probe = open((dir / "null").c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0)
        GTEST_SKIP() << "the device nodes made here cannot be opened (" << std::strerror(errno)
                     << "; the temporary folder's file system may be mounted nodev)";
    close(probe);
    MakeLinks(dir, {{"lnull", "null"}, {"lfull", "full"}});

    struct Case { const char* args; int status; const char* err; };
    // In the last row d1 is a null device and d2 a full one: frame 1 is written without complaint,
    // and the run fails at frame 2 with the name d2 in the message. The link lfull is named as
    // given, not as its target.
    const Case cases[] = {
        {"--frames 3 --out null", 0, ""},
        {"--frames 3 --out lnull", 0, ""},
        {"--frames 3 --out full", 1, "tovan-render: cannot write 'full': No space left on device\n"},
        {"--frames 3 --out lfull", 1, "tovan-render: cannot write 'lfull': No space left on device\n"},
        {"--frames 2 --out 'd%d'", 1, "tovan-render: cannot write 'd2': No space left on device\n"},
    };
    // Taken once all the nodes and links are there, so any name that a run adds or removes shows
    // as a difference.
    const std::set<std::string> files = dir.Files();
    for (const Case& c : cases) {
        const RenderRun run = Render(dir, std::string("--seed 1 --size 64x48 ") + c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err, c.err) << c.args;
        EXPECT_EQ(dir.Files(), files) << c.args;
        for (const auto& node : {std::make_pair("null", null), std::make_pair("full", full),
                                 std::make_pair("d1", null), std::make_pair("d2", full)}) {
            // lstat looks at the name itself and not through a link. The device number is checked
            // along with the kind, so a node swapped for another device would be noticed too.
            struct stat info = {};
            ASSERT_EQ(lstat((dir / node.first).c_str(), &info), 0) << node.first;
            EXPECT_TRUE(S_ISCHR(info.st_mode)) << c.args << ": " << node.first;
            EXPECT_EQ(info.st_rdev, node.second) << c.args << ": " << node.first;
        }
        EXPECT_EQ(LinkTarget(dir / "lfull"), "full");
    }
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

    // A full disk behind the pipe is an I/O error, said once: where libpng itself meets the
    // failed write (a picture larger than its buffer), and where only the last flush does (a
    // picture that compresses to less than the stream's buffer).
    for (const char* options : {"--seed 1 --frames 200 --size 640x480",
                                "--seed 2 --frames 1 --size 640x480"}) {
        SCOPED_TRACE(options);
        const std::string errFile = dir / "err.txt";
        // Render cannot be used here, since it sends standard output to a file of its own. Every
        // write to /dev/full fails with \"no space left\", however small it is.
        const int raw = std::system(("cd '" + dir.Path() + "' && '" TOVAN_RENDER_EXE "' " +
                                     options + " --out - >/dev/full 2>err.txt").c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        const std::string err = ReadWholeFile(errFile);
        // The reason after the colon is left open, but there must be a single line, whether the
        // failure shows during the encoding or at the last flush.
        EXPECT_EQ(err.rfind("tovan-render: cannot write to standard output: ", 0), 0u) << err;
        EXPECT_EQ(Lines(err), 1) << err;
    }
}

TEST(TovanRenderCli, AnInterruptedRunRemovesItsTemporaryFile)
{
    // The temporary file lies beside the file written: in the run's folder, or, where the
    // numbered names are links, in the folder they point into.
    struct Case { int sig; int links; const char* folder; };
    // With 100 links the first 100 frames go to pics, so the temporary file has to be caught there
    // during those frames; later names have no link and would be written in the run's own folder.
    const Case cases[] = {{SIGINT, 0, ""}, {SIGTERM, 0, ""}, {SIGINT, 100, "pics"}, {SIGTERM, 100, "pics"}};
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(mkdir((dir / "pics").c_str(), 0755), 0);
        for (int frame = 1; frame <= c.links; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "f%07d.png", frame);
            MakeLinks(dir, {{name, std::string("pics/") + name}});
        }
        const std::string watched = dir / c.folder;
        // A million frames keep the run going far longer than the test needs to catch it, and the
        // large picture makes each write take longer.
        const pid_t pid = StartRender(dir, {"--seed", "1", "--size", "1200x900", "--frames",
                                            "1000000", "--out", "f%07d.png"});
        ASSERT_GT(pid, 0);
        // Stop it while a picture is half written: then the signal is sure to find the
        // temporary file there.
        bool caught = false;
        bool running = true;
        // A limit on the hunt, so that a run which never shows a temporary file fails the test and
        // does not hang it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (running && !caught && std::chrono::steady_clock::now() < deadline) {
            if (!HasHiddenFile(watched)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // The folder is looked at twice. Between the first sight of the file and the stop the
            // picture may have been finished and renamed, so only a file still there once the
            // process stands still counts as caught.
            kill(pid, SIGSTOP);
            int status = 0;
            // WUNTRACED makes waitpid return for a child that has stopped, not only for one that
            // has ended. If it has ended instead, running turns false and the loop is over.
            running = waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
            caught = running && HasHiddenFile(watched);
            if (running && !caught)
                kill(pid, SIGCONT);
        }
        // The signal is sent while the process is stopped and waits until SIGCONT lets it run, so
        // it arrives with the temporary file in place. A run that was not caught gets SIGKILL, so
        // that the wait below cannot hang.
        kill(pid, caught ? c.sig : SIGKILL);
        kill(pid, SIGCONT);
        int status = 0;
        waitpid(pid, &status, 0);
        // Checked only after the wait, because a failed ASSERT leaves the test and would otherwise
        // leave the child behind.
        ASSERT_TRUE(caught) << "never saw tovan-render writing a frame into '" << c.folder << "'";
        // The program must end by the signal itself and not by an exit status of its own, so that
        // a shell or script which started it can tell that it was interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        EXPECT_FALSE(HasHiddenFile(dir.Path()));
        EXPECT_FALSE(HasHiddenFile(dir / "pics"));
    }
}

TEST(TovanRenderCli, VersionIsOneLine)
{
    TempDir dir;
    const RenderRun run = Render(dir, "--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tovan " TOVAN_VERSION "\n");
    // The line above follows the build's version macro, whatever it says; this one holds the
    // number itself and has to be changed with each new version.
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
    // The last two entries are not options but phrases the text must hold: the limit on the
    // picture's size and the meaning of a dash as the path.
    for (const char* option : {"--size", "--scale", "--seed", "--frames", "--every", "--out", "--version",
                               "2 GiB", "- for standard output"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

// --- an existing file keeps what it is ------------------------------------------------------

namespace {

// Uses stat, which follows links, so for a link this describes the file it leads to. On an error
// the test is marked failed and the struct returned is all zeros.
struct stat StatOf(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    return info;
}

}  // namespace

TEST(TovanRenderCli, AnExistingFileKeepsItsModeItsLinksAndItsOwner)
{
    const std::string plain = PlainPng("--seed 9 --size 64x48 --frames 30");
    const std::string args = "--seed 9 --size 64x48 --frames 30 --out ";
    {
        SCOPED_TRACE("a private file stays private, a group's stays the group's");
        // The modes include some that a newly made file would hardly get by itself: 0755 has
        // execute bits, and 0664 has a group write bit that the common umask 022 takes away.
        for (mode_t mode : {0600, 0640, 0664, 0755}) {
            TempDir dir;
            std::ofstream(dir / "a.png") << "old";
            ASSERT_EQ(chmod((dir / "a.png").c_str(), mode), 0);
            const RenderRun run = Render(dir, args + "a.png");
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadWholeFile(dir / "a.png"), plain);
            // The mask 07777 keeps the permission bits with setuid, setgid and sticky, and drops
            // the file type that st_mode also holds.
            EXPECT_EQ(StatOf(dir / "a.png").st_mode & 07777, mode) << std::oct << mode;
            EXPECT_EQ(dir.Files(), (std::set<std::string>{"a.png"}));
        }
    }
    {
        SCOPED_TRACE("both names of a hard-linked file get the picture");
        TempDir dir;
        std::ofstream(dir / "a.png") << "old";
        ASSERT_EQ(link((dir / "a.png").c_str(), (dir / "b.png").c_str()), 0);
        // Taken before the run. A rename over a.png would give that name a new inode and leave
        // b.png with the old picture, so the same inode and a link count of 2 show that the file
        // itself was rewritten.
        const ino_t inode = StatOf(dir / "a.png").st_ino;
        const RenderRun run = Render(dir, args + "a.png");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadWholeFile(dir / "a.png"), plain);
        EXPECT_EQ(ReadWholeFile(dir / "b.png"), plain);
        EXPECT_EQ(StatOf(dir / "a.png").st_ino, inode);
        EXPECT_EQ(StatOf(dir / "a.png").st_nlink, 2u);
        EXPECT_FALSE(HasHiddenFile(dir.Path()));
    }
    uid_t uid;
    gid_t gid;
    // Only root can give a file to another user, so this part runs as root alone, and only where
    // the ids of nobody can be found.
    if (geteuid() == 0 && NobodyIds(uid, gid)) {
        SCOPED_TRACE("root writing another user's file leaves it that user's");
        TempDir dir;
        std::ofstream(dir / "theirs.png") << "old";
        ASSERT_EQ(chown((dir / "theirs.png").c_str(), uid, gid), 0);
        ASSERT_EQ(chmod((dir / "theirs.png").c_str(), 0640), 0);
        const RenderRun run = Render(dir, args + "theirs.png");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadWholeFile(dir / "theirs.png"), plain);
        const struct stat info = StatOf(dir / "theirs.png");
        EXPECT_EQ(info.st_uid, uid);
        EXPECT_EQ(info.st_gid, gid);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    {
        SCOPED_TRACE("an extended attribute (an ACL is one) stays on the file");
        TempDir dir;
        std::ofstream(dir / "a.png") << "old";
        // Not every file system takes user attributes. Where this one does not, the part prints a
        // note and the rest of the test still counts.
        if (setxattr((dir / "a.png").c_str(), "user.tovan", "kept", 4, 0) != 0) {
            std::printf("(no user attributes on this file system: %s)\n", std::strerror(errno));
        } else {
            const RenderRun run = Render(dir, args + "a.png");
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadWholeFile(dir / "a.png"), plain);
            // The array is all zeros and the value has 4 bytes, so a terminating zero is left
            // after them for the string comparison.
            char value[8] = {};
            EXPECT_EQ(getxattr((dir / "a.png").c_str(), "user.tovan", value, sizeof value), 4);
            EXPECT_STREQ(value, "kept");
        }
    }
}

TEST(TovanRenderCli, AReadOnlyFileIsRefusedBeforeTheFirstFrameAndKept)
{
    // As the shell's > refuses it. As root the run is made as nobody, whom the bits stop.
    // No --seed: a run that got as far as the frames would print its seed first.
    struct Case { const char* out; const char* line; };
    const Case cases[] = {
        {"ro.png", "tovan-render: cannot write 'ro.png': Permission denied\n"},
        {"lro.png", "tovan-render: cannot write 'lro.png': Permission denied\n"},
        {"'f%d.png'", "tovan-render: cannot write 'f3.png': Permission denied\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string prefix = AsNobody(dir);
        // Replaces the 0755 that AsNobody may have set. The folder is now writable for everyone,
        // so a new file could be renamed into place, and a refusal can come only from the mode of
        // the file itself.
        ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
        for (const char* name : {"ro.png", "f3.png"}) {
            std::ofstream(dir / name) << "read only";
            ASSERT_EQ(chmod((dir / name).c_str(), 0444), 0);
        }
        MakeLinks(dir, {{"lro.png", "ro.png"}});
        // In the numbered case five frames are asked for and only the third name is blocked, so
        // the check has to look beyond the first name.
        const RenderRun run = Render(dir, std::string("--size 64x48 --frames 5 --out ") + c.out, prefix);
        EXPECT_EQ(run.status, 1) << c.out;
        EXPECT_EQ(run.err, c.line) << c.out;
        EXPECT_EQ(ReadWholeFile(dir / "ro.png"), "read only");
        EXPECT_EQ(ReadWholeFile(dir / "f3.png"), "read only");
        EXPECT_EQ(StatOf(dir / "ro.png").st_mode & 07777, 0444u);
        // Frames 1 and 2 were not written: the name of frame 3 was tried first.
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"ro.png", "f3.png", "lro.png"})) << c.out;
    }
}

TEST(TovanRenderCli, AFileInAFolderWeMayNotWriteIsWrittenInPlace)
{
    // rodir is root's 0755 (the test folder's owner's, as nobody runs it); the file is the user's.
    TempDir dir;
    const std::string prefix = AsNobody(dir);
    // The ids the run will have: the runner's own, or those of nobody when the prefix switches to
    // that user. The files below are given to them.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (!prefix.empty()) {
        ASSERT_TRUE(NobodyIds(uid, gid));
    }
    ASSERT_EQ(mkdir((dir / "rodir").c_str(), 0755), 0);
    std::ofstream(dir / "rodir/f.png") << "old";
    std::ofstream(dir / "rodir/g.png") << "old";
    for (const char* name : {"rodir/f.png", "rodir/g.png"})
        ASSERT_EQ(chown((dir / name).c_str(), uid, gid), 0);
    // Closed after the files are in it. 0555 keeps even the folder's owner from adding or renaming
    // names, while the files stay writable for their own user.
    ASSERT_EQ(chmod((dir / "rodir").c_str(), 0555), 0);
    // An unchanged inode after the run shows that the old file was written to and not replaced by
    // a new one.
    const ino_t inode = StatOf(dir / "rodir/f.png").st_ino;
    const std::string args = "--seed 3 --size 64x48 --frames 12 --out rodir/f.png";
    const RenderRun run = Render(dir, args, prefix);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadWholeFile(dir / "rodir/f.png"), PlainPng("--seed 3 --size 64x48 --frames 12"));
    EXPECT_EQ(StatOf(dir / "rodir/f.png").st_ino, inode);
    // A new name there is still refused, before the first frame.
    const RenderRun fresh = Render(dir, "--size 64x48 --frames 12 --out rodir/new.png", prefix);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err, "tovan-render: cannot write 'rodir/new.png': Permission denied\n");
    chmod((dir / "rodir").c_str(), 0755);
}

TEST(TovanRenderCli, AFileThatIsAMountPointIsWrittenInPlace)
{
    // A file mounted over another, as a container has a single file of its host bind-mounted,
    // cannot be replaced by a rename (EBUSY); the shell's > writes it, and so must tovan-render.
    // The mount is made in a mount namespace of the run's own: root's, or for anyone else one of
    // a user namespace.
    const std::string unshare = geteuid() == 0 ? "/usr/bin/unshare --mount --propagation private"
                                               : "/usr/bin/unshare --map-root-user --mount";
    // Tries the same unshare with a command that does nothing, because many systems and containers
    // do not allow new namespaces.
    if (std::system((unshare + " /bin/true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount fails)";
    TempDir dir;
    std::ofstream(dir / "mounted.png") << "old";
    std::ofstream(dir / "under.png") << "under";
    // Render puts the program's path and its arguments after this prefix, where sh -c takes them
    // as $0 and $@. The exec then runs them in the shell's place, with the mount already made. The
    // names are relative, which works because Render has changed to the folder first.
    const std::string prefix = unshare + " /bin/sh -c 'mount --bind mounted.png under.png && exec \"$0\" \"$@\"'";
    const RenderRun run = Render(dir, "--seed 4 --size 64x48 --frames 9 --out under.png", prefix);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // What the run saw as under.png was mounted.png.
    EXPECT_EQ(ReadWholeFile(dir / "mounted.png"), PlainPng("--seed 4 --size 64x48 --frames 9"));
    // The mount exists only in the run's namespace. Seen from here, under.png is the covered file
    // again and must not have changed.
    EXPECT_EQ(ReadWholeFile(dir / "under.png"), "under");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"mounted.png", "under.png"}));
}

TEST(TovanRenderCli, DescriptorNamesWriteThroughTheDescriptorSoThatAppendingAppends)
{
    const std::string plain = PlainPng("--seed 6 --size 64x48 --frames 35");
    const std::string args = "--seed 6 --size 64x48 --frames 35 --out ";
    struct Case { const char* out; const char* redirect; };
    const Case cases[] = {
        {"/dev/stdout", ">>app.log"},     {"/dev/fd/1", ">>app.log"},
        {"/proc/self/fd/1", ">>app.log"}, {"/dev/fd/3", "3>>app.log >/dev/null"},
        {"/dev/stderr", "2>>app.log"},    {"lout", ">>app.log"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ofstream(dir / "app.log") << "LOG\n";
        MakeLinks(dir, {{"lout", "/dev/stdout"}});
        // Not through Render, whose own redirections would come into the way of the one each case
        // needs. In the row with /dev/fd/3 standard output goes to /dev/null, so only descriptor 3
        // can bring the picture into the log.
        const std::string command = "cd '" + dir.Path() + "' && '" TOVAN_RENDER_EXE "' " + args +
                                    c.out + " </dev/null " + c.redirect;
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << c.out;
        // Opening the log anew by its name and emptying it, or renaming a picture over it, would
        // lose the LOG line. Only writing through the appending descriptor keeps it ahead of the
        // picture.
        EXPECT_EQ(ReadWholeFile(dir / "app.log"), "LOG\n" + plain) << c.out;
        EXPECT_EQ(dir.Files(), (std::set<std::string>{"app.log", "lout"})) << c.out;
        EXPECT_EQ(LinkTarget(dir / "lout"), "/dev/stdout");
    }
    // A descriptor that is not open for writing: refused before the first frame.
    TempDir dir;
    // Descriptor 9 is not open in the run, and standard input is /dev/null opened for reading
    // only. Both have to give the same error, with no seed line before it.
    for (const char* out : {"/dev/fd/9", "/dev/stdin"}) {
        const RenderRun run = Render(dir, std::string("--size 64x48 --out ") + out);
        EXPECT_EQ(run.status, 1) << out;
        EXPECT_EQ(run.err, std::string("tovan-render: cannot write '") + out + "': Bad file descriptor\n");
    }
    EXPECT_TRUE(dir.Files().empty());
}

TEST(TovanRenderCli, ALongNameIsWrittenAndATooLongOneIsFoundBeforeTheFirstFrame)
{
    TempDir dir;
    // 255 bytes is the longest file name Linux file systems commonly take, so a temporary name
    // made by adding to this one would not fit.
    const std::string longest(255, 'n');
    const RenderRun run = Render(dir, "--seed 1 --size 16x16 --frames 3 --out " + longest);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.Files(), (std::set<std::string>{longest}));
    // Numbered names grow with the number: the last one is the one too long.
    struct Case { std::string out; const char* frames; };
    // In the second row frame 1 gives 250 + 1 + 4 = 255 characters and would fit. In the third,
    // frames 10 to 90 give 253 + 2 = 255, and only the last one, 100, goes over. Checking the
    // first name alone would miss both.
    const Case cases[] = {
        {longest + "x", "--frames 10"},
        {std::string(250, 'f') + "%d.png", "--frames 10"},             // 10 makes it 256
        {std::string(252, 'f') + "x%d", "--frames 100 --every 10"},  // 100 is
    };
    for (const Case& c : cases) {
        const std::string& out = c.out;
        TempDir fresh;
        const RenderRun refused = Render(fresh, std::string("--size 16x16 ") + c.frames + " --out '" + out + "'");
        EXPECT_EQ(refused.status, 1) << out.size();
        EXPECT_EQ(Lines(refused.err), 1) << refused.err;
        EXPECT_NE(refused.err.find("File name too long"), std::string::npos) << refused.err;
        EXPECT_TRUE(fresh.Files().empty()) << out.size();
    }
}

TEST(TovanRenderCli, AReaderThatGoesAwayIsOneLineAndStatusOne)
{
    // The PNG (164 KB) is more than twice what a pipe holds, so that the writer is still at it
    // when the reader, having taken its 10 bytes, is gone.
    TempDir dir;
    // Without pipefail the status would be that of head, which is 0. A writer killed by SIGPIPE
    // would show as 128 + 13 = 141, so the 1 expected below means that tovan-render met the error
    // itself and reported it.
    const std::string command = "cd '" + dir.Path() + "' && set -o pipefail && '" TOVAN_RENDER_EXE
                                "' --seed 1 --size 640x480 --frames 200 --scale 8 --out - 2>err.txt | head -c 10 >/dev/null";
    // Run by bash by name, since the shell that std::system uses may not know pipefail.
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(ReadWholeFile(dir / "err.txt"), "tovan-render: cannot write to standard output: Broken pipe\n");

    // The same through a named pipe whose reader closes it after a few bytes.
    ASSERT_EQ(mkfifo((dir / "p").c_str(), 0644), 0);
    // The backslash before each $ keeps the outer shell, which sees this text in double quotes,
    // from filling it in, so that bash does so at the right moment. The status is saved before
    // wait, which would overwrite it, and wait lets the background head finish.
    const std::string named = "cd '" + dir.Path() + "' && { head -c 10 p >/dev/null & } && '" TOVAN_RENDER_EXE
                              "' --seed 1 --size 640x480 --frames 200 --scale 8 --out p 2>err2.txt; status=\\$?; wait; exit \\$status";
    const int rawNamed = std::system(("bash -c \"" + named + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(rawNamed));
    EXPECT_EQ(WEXITSTATUS(rawNamed), 1);
    EXPECT_EQ(ReadWholeFile(dir / "err2.txt"), "tovan-render: cannot write 'p': Broken pipe\n");
}

TEST(TovanRenderCli, AValueWithControlCharactersIsShownEscapedOnOneLine)
{
    // A line break and a colour change, as a fuzzer finds them.
    struct Case { const char* args; int status; const char* line; };
    const Case cases[] = {
        {"--frames \"$(printf 'x\\n\\033[31mRED')\" --out a.png", 2,
         "tovan-render: bad --frames 'x\\n\\x1b[31mRED': want a whole number 0 to 2147483647 (see tovan-render --help)\n"},
        {"--size \"$(printf '1\\r2')\" --out a.png", 2, "tovan-render: bad --size '1\\r2': "},
        {"\"$(printf -- '--\\033]0;title\\007')\" --out a.png", 2, "tovan-render: unknown option '--\\x1b]0;title\\x07'"},
        {"--out a.png \"$(printf 'x\\ty')\"", 2, "tovan-render: unexpected argument 'x\\ty'"},
        {"--out \"$(printf 'a\\n%%s.png')\"", 2, "tovan-render: unsupported '%' sequence in output path 'a\\n%s.png'"},
        {"--out \"$(printf 'no\\nsuch/a.png')\"", 1, "tovan-render: cannot write 'no\\nsuch/a.png': No such file or directory\n"},
        {"--out \"$(printf 'no\\302\\233such/a.png')\"", 1, "tovan-render: cannot write 'no\\u009bsuch/a.png': "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RenderRun run = Render(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << c.args << ": " << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        // No raw escape character may be left anywhere in the message, not only in the part
        // compared above; a terminal would act on it.
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    }
}
