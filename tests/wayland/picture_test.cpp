// The pictures tovan-wayland shows on sway's headless backend, grabbed with grim, against the
// core's frames: one output, after many ticks of damage-only presentation at each pacing; two
// outputs of different refresh rates; two outputs and one added while it runs, each with its
// rectangle of one picture; an output at scale 2 at each picture scale; outputs of mixed scales,
// rescaled and unplugged while it runs; a scale of 1.5. Outputs that come or go while it runs are
// covered or dropped.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <iterator>
#include <sstream>

#include "wait_until.h"
#include "wayland/sway_test.h"

namespace {

const int kWaitMs = 20000;

// tovan-wayland steps once the output has shown its last picture (its frame callback is back) and
// the delay has passed: one step per compositor frame at a delay shorter than the frame time, as
// at -delay 0 (60 a second on sway's headless output). The wait for the last picture is twice
// that pace's time and 10 s more, for a loaded machine.
std::chrono::milliseconds PacedWait(int frames, int delayUsecs, int refreshHz = 60)
{
    const int stepMs = std::max(delayUsecs / 1000, 1000 / refreshHz);
    return std::chrono::milliseconds(2 * frames * stepMs + 10000);
}

// A saver run paced by -delay, each on a sway of its own so that the cases run at once.
struct PacedCase {
    std::uint32_t seed;
    int frames;
    int delayUsecs;
};

struct PacedRun {
    std::unique_ptr<SwaySession> sway;
    Child saver;
    std::chrono::steady_clock::time_point deadline;
};

// Starts the case's saver on `run`'s sway, its deadline at the pace of an output at `refreshHz`.
void StartPaced(PacedRun& run, const PacedCase& c, int refreshHz = 60)
{
    run.saver = StartSaver(*run.sway, {"-seed", std::to_string(c.seed), "-frames", std::to_string(c.frames),
                                       "-delay", std::to_string(c.delayUsecs)});
    run.deadline = std::chrono::steady_clock::now() + PacedWait(c.frames, c.delayUsecs, refreshHz);
}

std::string Described(const PacedCase& c)
{
    return "seed " + std::to_string(c.seed) + ", " + std::to_string(c.frames) + " frames, delay " +
           std::to_string(c.delayUsecs);
}

// Damage-only presentation over many ticks, at each pacing: steps slower than the output's frames
// and one step per frame. Each case on a sway of its own, all at once, so the longest sets the
// test's time rather than their sum.
TEST(WaylandPicture, OneOutputShowsTheCoresFrameAfterManyTicksOfDamage)
{
    SKIP_WITHOUT("sway", "grim");
    // Some delays below the frame time (17 ms): one step per compositor frame.
    const PacedCase cases[] = {
        {1, 200, 50000}, {1, 0, 1000},  {2, 1, 1000},   {2, 17, 0},
        {2, 18, 1000},   {3, 450, 0},   {4, 800, 2000}, {5, 720, 0},
    };
    std::vector<PacedRun> runs;
    for (const PacedCase& c : cases) {
        PacedRun run;
        run.sway = std::make_unique<SwaySession>("output HEADLESS-1 resolution 640x480 position 0 0");
        ASSERT_TRUE(run.sway->Ok()) << run.sway->Error();
        StartPaced(run, c);
        runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PacedCase& c = cases[i];
        PacedRun& run = runs[i];
        SCOPED_TRACE(Described(c));
        const std::vector<std::uint8_t> expected = CoreRgb(640, 480, c.seed, c.frames);
        const Screenshot shot =
            run.sway->WaitForPicture("HEADLESS-1", expected, MsLeft(run.deadline));
        EXPECT_EQ(shot.width, 640);
        EXPECT_EQ(shot.height, 480);
        EXPECT_TRUE(shot.rgb == expected) << "the output does not show the core's frame";
        EXPECT_TRUE(StopChild(run.saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(run.saver, 0), 0) << ReadStderr(run.saver);
    }
}

// Outputs of different refresh rates: the steps follow the fast one, and the slow one, whose
// frame callback comes every third step, is drawn with the damage of all the steps it skipped
// (its buffers held back meanwhile). Each shows its rectangle of the last picture exactly.
TEST(WaylandPicture, OutputsOfDifferentRefreshRatesEachShowTheLastPicture)
{
    SKIP_WITHOUT("sway", "grim");
    // Steps at the fast output's frames; a delay between the two frame times; and a count that
    // ends between two frames of the slow output. Each on a sway of its own, all at once.
    const PacedCase cases[] = {{7, 300, 0}, {8, 100, 30000}, {9, 241, 0}};
    std::vector<PacedRun> runs;
    for (const PacedCase& c : cases) {
        PacedRun run;
        run.sway = std::make_unique<SwaySession>("output HEADLESS-1 mode 640x480@60Hz position 0 0\n"
                                                 "output HEADLESS-2 mode 640x480@20Hz position 640 0");
        ASSERT_TRUE(run.sway->Ok()) << run.sway->Error();
        ASSERT_TRUE(run.sway->Swaymsg({"create_output"}));  // HEADLESS-2
        ASSERT_EQ(run.sway->Run({"sh", "-c",
                                 "swaymsg -t get_outputs | grep -q '\"refresh\": 20000'"}),
                  0)
            << "HEADLESS-2 is not at 20 Hz";
        StartPaced(run, c, 20);
        runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PacedCase& c = cases[i];
        PacedRun& run = runs[i];
        SCOPED_TRACE(Described(c));
        const std::vector<std::uint8_t> picture = CoreRgb(1280, 480, c.seed, c.frames);
        for (const char* output : {"HEADLESS-1", "HEADLESS-2"}) {
            SCOPED_TRACE(output);
            const int x = std::string(output) == "HEADLESS-1" ? 0 : 640;
            const std::vector<std::uint8_t> expected = CropRgb(picture, 1280, x, 0, 640, 480);
            const Screenshot shot = run.sway->WaitForPicture(output, expected, MsLeft(run.deadline));
            EXPECT_EQ(shot.width, 640);
            EXPECT_TRUE(shot.rgb == expected) << "not its rectangle of the last picture";
        }
        EXPECT_TRUE(StopChild(run.saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(run.saver, 0), 0) << ReadStderr(run.saver);
    }
}

TEST(WaylandPicture, EachOutputShowsItsRectangleOfOnePicture)
{
    SKIP_WITHOUT("sway", "grim");
    // HEADLESS-3's place is set before it exists, so that it comes at once where it belongs.
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0\n"
                     "output HEADLESS-2 resolution 320x240 position 640 0\n"
                     "output HEADLESS-3 resolution 200x150 position 100 480");
    ASSERT_TRUE(sway.Swaymsg({"create_output"}));  // HEADLESS-2
    Child saver = StartSaver(sway, {"-seed", "3", "-frames", "120", "-delay", "1000"});
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // the test's, for every check
    struct OutputArea {
        const char* output;
        int x, y, width, height;
    };
    auto check = [&sway, deadline](const std::vector<OutputArea>& areas,
                         const std::vector<std::uint8_t>& picture, int pictureWidth) {
        for (const OutputArea& p : areas) {
            SCOPED_TRACE(p.output);
            const std::vector<std::uint8_t> expected =
                CropRgb(picture, pictureWidth, p.x, p.y, p.width, p.height);
            const Screenshot shot = sway.WaitForPicture(p.output, expected, MsLeft(deadline));
            EXPECT_EQ(shot.width, p.width);
            EXPECT_EQ(shot.height, p.height);
            EXPECT_TRUE(shot.rgb == expected) << "not its rectangle of the picture";
        }
    };
    check({{"HEADLESS-1", 0, 0, 640, 480}, {"HEADLESS-2", 640, 0, 320, 240}},
          CoreRgb(960, 480, 3, 120), 960);
    // A third output below: the picture takes the new layout's extent and covers it too.
    ASSERT_TRUE(sway.Swaymsg({"create_output"}));
    check({{"HEADLESS-1", 0, 0, 640, 480},
           {"HEADLESS-2", 640, 0, 320, 240},
           {"HEADLESS-3", 100, 480, 200, 150}},
          CoreRgb(960, 480, 3, 120, {{960, 630}}), 960);
    // Outputs that go are dropped: the picture shrinks to what is left.
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-3 disable"}));
    check({{"HEADLESS-1", 0, 0, 640, 480}, {"HEADLESS-2", 640, 0, 320, 240}},
          CoreRgb(960, 480, 3, 120, {{960, 630}, {960, 480}}), 960);
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-2 disable"}));
    check({{"HEADLESS-1", 0, 0, 640, 480}},
          CoreRgb(960, 480, 3, 120, {{960, 630}, {960, 480}, {640, 480}}), 640);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

// Each picture pixel a block of device pixels drawn by tovan itself, at buffer scale 2: whatever
// filter the compositor has, it has nothing to enlarge. sway's `scale 1.5`: wl_output says 2, the
// mode is 960x720 and the logical size 640x480; the factor 1.5 rounds to picture scale 1, and the
// 960x720 buffer meets the output's pixels one to one through a viewport of the logical size.
// Each case on a sway of its own, all at once.
TEST(WaylandPicture, AScaledOutputShowsThePictureAtTheScaleAsked)
{
    SKIP_WITHOUT("sway", "grim");
    struct Case {
        const char* output;  // the output's line
        int deviceWidth, deviceHeight;
        const char* scale;
        std::uint32_t seed;
        int frames;
        int pictureWidth, pictureHeight, blocks;
    };
    const char* two = "output HEADLESS-1 resolution 640x480 position 0 0 scale 2";
    const char* fraction = "output HEADLESS-1 resolution 960x720 position 0 0 scale 1.5";
    const Case cases[] = {
        {two, 640, 480, "auto", 1, 150, 320, 240, 2},      {two, 640, 480, "1", 1, 150, 640, 480, 1},
        {two, 640, 480, "2", 1, 150, 320, 240, 2},         {two, 640, 480, "3", 1, 150, 214, 160, 3},
        {two, 640, 480, "8", 1, 150, 80, 60, 8},           {fraction, 960, 720, "auto", 4, 80, 960, 720, 1},
        {fraction, 960, 720, "2", 4, 80, 480, 360, 2},
    };
    struct Run {
        std::unique_ptr<SwaySession> sway;
        Child saver;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        Run run;
        run.sway = std::make_unique<SwaySession>(c.output);
        ASSERT_TRUE(run.sway->Ok()) << run.sway->Error();
        run.saver = StartSaver(*run.sway, {"-seed", std::to_string(c.seed), "-frames",
                                           std::to_string(c.frames), "-delay", "1000", "-scale",
                                           c.scale});
        runs.push_back(std::move(run));
    }
    const auto deadline = std::chrono::steady_clock::now() + PacedWait(150, 1000);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Run& run = runs[i];
        SCOPED_TRACE(std::string(c.output) + ", -scale " + c.scale);
        // The last blocks are cut at the output's edges, as the X11 saver cuts them.
        const std::vector<std::uint8_t> expected = CropRgb(
            EnlargeRgb(CoreRgb(c.pictureWidth, c.pictureHeight, c.seed, c.frames), c.pictureWidth,
                       c.pictureHeight, c.blocks),
            c.pictureWidth * c.blocks, 0, 0, c.deviceWidth, c.deviceHeight);
        const Screenshot shot = run.sway->WaitForPicture("HEADLESS-1", expected, MsLeft(deadline));
        EXPECT_EQ(shot.width, c.deviceWidth);
        EXPECT_EQ(shot.height, c.deviceHeight);
        EXPECT_TRUE(shot.rgb == expected) << "not the picture in " << c.blocks << "x" << c.blocks
                                          << " blocks";
        EXPECT_TRUE(StopChild(run.saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(run.saver, 0), 0) << ReadStderr(run.saver);
    }
}

// The issue's desk: a scale-2 and a scale-1 output side by side, either way round. Each shows its
// part of one picture in logical pixels, the scale-2 one in 2x2 blocks; then one is rescaled and
// a third plugged in while it runs, and the picture follows. (Outputs unplugged are dropped as
// EachOutputShowsItsRectangleOfOnePicture shows; here sway 1.7's headless backend refuses to
// disable either output: "Failed to commit output".)
TEST(WaylandPicture, MixedScalesShowOnePictureOnEveryOutput)
{
    SKIP_WITHOUT("sway", "grim");
    struct OutputArea {
        const char* output;
        int x, y, width, height, blocks;  // its part of the picture, in picture pixels
    };
    // Each layout's deadline, for every check of it.
    std::chrono::steady_clock::time_point deadline;
    auto check = [&deadline](SwaySession& sway, const std::vector<OutputArea>& areas,
                             const std::vector<std::uint8_t>& picture, int pictureWidth) {
        for (const OutputArea& a : areas) {
            SCOPED_TRACE(std::string(a.output) + " showing " + std::to_string(a.width) + "x" +
                         std::to_string(a.height) + " at " + std::to_string(a.x));
            const std::vector<std::uint8_t> expected = EnlargeRgb(
                CropRgb(picture, pictureWidth, a.x, a.y, a.width, a.height), a.width, a.height,
                a.blocks);
            const Screenshot shot = sway.WaitForPicture(a.output, expected, MsLeft(deadline));
            EXPECT_EQ(shot.width, a.width * a.blocks);
            EXPECT_TRUE(shot.rgb == expected) << "not its part of the picture (blank or behind)";
        }
    };
    for (const bool scaleTwoFirst : {true, false}) {
        SCOPED_TRACE(scaleTwoFirst ? "scale 2 at 0,0" : "scale 1 at 0,0");
        START_SWAY(sway, scaleTwoFirst
                             ? "output HEADLESS-1 resolution 640x480 position 0 0 scale 2\n"
                               "output HEADLESS-2 resolution 640x480 position 320 0 scale 1\n"
                               "output HEADLESS-3 resolution 320x240 position 0 240 scale 2"
                             : "output HEADLESS-1 resolution 640x480 position 0 0 scale 1\n"
                               "output HEADLESS-2 resolution 640x480 position 640 0 scale 2");
        ASSERT_TRUE(sway.Swaymsg({"create_output"}));
        Child saver = StartSaver(sway, {"-seed", "1", "-frames", "100", "-delay", "1000"});
        deadline = std::chrono::steady_clock::now() + 30s;
        const OutputArea two = {scaleTwoFirst ? "HEADLESS-1" : "HEADLESS-2",
                                scaleTwoFirst ? 0 : 640, 0, 320, 240, 2};
        const OutputArea one = {scaleTwoFirst ? "HEADLESS-2" : "HEADLESS-1",
                                scaleTwoFirst ? 320 : 0, 0, 640, 480, 1};
        check(sway, {two, one}, CoreRgb(960, 480, 1, 100), 960);
        if (scaleTwoFirst) {
            // The scale-1 output rescaled to 2: 320x240 logical, the picture 640x240.
            ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-2 scale 2"}));
            check(sway, {{"HEADLESS-1", 0, 0, 320, 240, 2}, {"HEADLESS-2", 320, 0, 320, 240, 2}},
                  CoreRgb(960, 480, 1, 100, {{640, 240}}), 640);
            // And back; then a third output plugged in at scale 2 below the first: inside the
            // layout's extent, so the picture goes on as it is and covers it too.
            ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-2 scale 1"}));
            const std::vector<std::uint8_t> back =
                CoreRgb(960, 480, 1, 100, {{640, 240}, {960, 480}});
            check(sway, {two, one}, back, 960);
            ASSERT_TRUE(sway.Swaymsg({"create_output"}));
            check(sway, {two, one, {"HEADLESS-3", 0, 240, 160, 120, 2}}, back, 960);
        }
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
    }
}

// The requests the client made so far, from its WAYLAND_DEBUG log: how many commits.
int Commits(const std::string& log)
{
    std::ifstream in(log);
    std::string line;
    int commits = 0;
    while (std::getline(in, line))
        commits += line.find("wl_surface@") != std::string::npos &&
                   line.find(".commit()") != std::string::npos;
    return commits;
}

// What the kernel counts for a process: its context switches (each sleep it wakes from is one)
// and its CPU time in clock ticks.
struct ProcessCounts {
    long wakeups = 0, cpuTicks = 0;
};

ProcessCounts CountsOf(pid_t pid)
{
    ProcessCounts counts;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.find("voluntary_ctxt_switches:") != std::string::npos)
            counts.wakeups += std::stol(line.substr(line.find(':') + 1));
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12)
            counts.cpuTicks += std::stol(field);
    return counts;
}

// Unseen, it rests: no step, no commit, no timer wakeup, no CPU; seen again, it goes on where it
// was, so every step is shown (a clock that went on would have skipped the hidden ones).
TEST(WaylandPicture, UnseenItRestsAndGoesOnWhereItWas)
{
    SKIP_WITHOUT("sway", "grim");
    struct Case {
        const char* name;
        const char* hide;
        const char* show;
    };
    // (An output switched off cannot be had here: sway 1.7's headless backend fails to commit
    // `dpms off` and goes on asking for frames; the lock screen over it is the idle test's.)
    const Case cases[] = {
        {"another workspace", "workspace 2", "workspace 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
        const std::string log = sway.File("out") + "/debug.log";
        Child saver = sway.Start({"sh", "-c",
                                  std::string("WAYLAND_DEBUG=1 exec ") + TOVAN_WAYLAND_EXE +
                                      " -seed 6 -frames 100 2> " + log});
        ASSERT_TRUE(sway.WaitForTovan(10000));
        ProcessCounts before = CountsOf(saver.pid);
        SleepMs(1000);
        ProcessCounts after = CountsOf(saver.pid);
        // Shown, a tick is a wakeup: some 20 a second.
        EXPECT_GE(after.wakeups - before.wakeups, 10) << "the measure sees no ticks";
        ASSERT_TRUE(sway.Swaymsg({c.hide}));
        // A frame in flight may still come: resting once it no longer wakes (at 50 ms a tick,
        // 300 ms without a wakeup is six ticks not taken).
        long wakeups = -1;  // the first look only takes the count
        EXPECT_TRUE(WaitUntil(5s, [&] {
            const long now = CountsOf(saver.pid).wakeups;
            const bool still = now == wakeups;
            wakeups = now;
            return still;
        }, 300ms)) << "it went on waking";
        const int hidden = Commits(log);
        before = CountsOf(saver.pid);
        SleepMs(2000);
        after = CountsOf(saver.pid);
        EXPECT_EQ(Commits(log), hidden) << "committed while hidden";
        EXPECT_LE(after.wakeups - before.wakeups, 2) << "woke while hidden";
        EXPECT_LE(after.cpuTicks - before.cpuTicks, 1) << "spent CPU while hidden";
        EXPECT_LT(hidden, 100) << "the frames ran out before it was hidden";
        ASSERT_TRUE(sway.Swaymsg({c.show}));
        const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 6, 100);
        const Screenshot shot = sway.WaitForPicture("HEADLESS-1", expected, kWaitMs);
        EXPECT_TRUE(shot.rgb == expected) << "not the 100th frame";
        // The first picture, then every one of the 100 steps (the log written as they go out).
        EXPECT_TRUE(WaitUntil(5s, [&] { return Commits(log) >= 101; }))
            << "steps went by unshown: " << Commits(log) << " commits";
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0);
    }
}

TEST(WaylandPicture, AResizedWindowShowsThePictureAtItsNewExtent)
{
    SKIP_WITHOUT("sway", "grim");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0\n"
                     "default_border none\ndefault_floating_border none");
    Child saver = StartSaver(sway, {"-window", "-seed", "8", "-frames", "60", "-delay", "1000"});
    ASSERT_TRUE(sway.WaitForTovan(10000)) << ReadStderr(saver);
    const auto deadline = std::chrono::steady_clock::now() + 30s;  // for both checks
    // Alone on the workspace, the window fills the output.
    Screenshot shot =
        sway.WaitForPicture("HEADLESS-1", CoreRgb(640, 480, 8, 60), MsLeft(deadline));
    EXPECT_TRUE(shot.rgb == CoreRgb(640, 480, 8, 60)) << "not the picture at the output's size";
    ASSERT_TRUE(sway.Swaymsg(
        {"[app_id=tovan] floating enable, resize set 320 240, move position 0 0"}));
    const std::vector<std::uint8_t> expected = CoreRgb(640, 480, 8, 60, {{320, 240}});
    shot = sway.WaitForPicture("", expected, MsLeft(deadline), "0,0 320x240");
    EXPECT_TRUE(shot.rgb == expected) << "not the picture at the window's new extent";
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0) << ReadStderr(saver);
}

}  // namespace
