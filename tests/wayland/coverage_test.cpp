// Every output is covered with its part of the picture, grabbed with grim, however outputs come,
// move or change scale before or while a saver runs. sway 1.7 scans a lone full-screen wl_shm
// surface out directly on its headless outputs, and once it composes the output again it repaints
// only new damage over a buffer older than the scan-out: the grab shows sway's grey (63, 63, 63),
// or older frames, while the saver's view is full screen and visible there (views.h).
#include <signal.h>

#include <fstream>

#include "output_parts.h"
#include "wait_until.h"
#include "wayland/sway_test.h"

namespace {

const int kWaitMs = 20000;

// The share of a grab that is sway's own grey: what it shows where no buffer of the saver is.
double GreyShare(const Screenshot& shot)
{
    if (shot.rgb.empty())
        return 1;
    std::size_t grey = 0;
    for (std::size_t i = 0; i < shot.rgb.size(); i += 3)
        grey += shot.rgb[i] == 63 && shot.rgb[i + 1] == 63 && shot.rgb[i + 2] == 63;
    return static_cast<double>(grey) / static_cast<double>(shot.rgb.size() / 3);
}

void ExpectParts(SwaySession& sway, const std::vector<Part>& parts,
                 const std::vector<std::uint8_t>& picture, int pictureWidth)
{
    // A look at the outputs over IPC first, as a bar or a tool on a desk does, then each output
    // in turn: so, before the mend, the second output's grab showed the stale composition
    // (sway's grey) in every run.
    ASSERT_EQ(sway.Run({"swaymsg", "-t", "get_outputs"}), 0);
    for (const Part& part : parts) {
        SCOPED_TRACE(part.output);
        const std::vector<std::uint8_t> expected = PartRgb(picture, pictureWidth, part);
        const Screenshot shot = sway.WaitForPicture(part.output, expected, kWaitMs);
        EXPECT_EQ(shot.width, part.width);
        EXPECT_TRUE(shot.rgb == expected)
            << "not its part of the picture; " << GreyShare(shot) * 100 << "% sway's grey";
    }
}

// The times the process has woken from a sleep.
long Wakeups(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// Waits until the saver has drawn its last frame and sleeps on the display alone: its wakeups
// stop rising. The grabs then come after the picture has stopped changing, as a screenshot of a
// desk long after the saver started does; the stale composition shows only then.
bool WaitUntilQuiet(const Child& saver)
{
    long last = -1;
    auto since = std::chrono::steady_clock::now();
    return WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
        const long now = Wakeups(saver.pid);
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since >= 500ms;
    }, 50ms);
}

void ExpectEndsWell(Child& saver)
{
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0);
    EXPECT_EQ(ReadStderr(saver), "");
}

// The sequence the uncovered output was first seen in, a few times over on one sway: a saver
// shown and stopped, an output made beside the first, a second saver; then the layout swapped and
// a third. Before the mend the new output stayed grey in most runs.
TEST(WaylandCoverage, AnOutputAddedBetweenTwoSaversIsCovered)
{
    SKIP_WITHOUT("sway", "grim");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int run = 0; run < 3 && std::chrono::steady_clock::now() < deadline; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0 scale 2");
        ASSERT_TRUE(sway.AddInputDevices());
        Child first = StartSaver(sway, {"-seed", "1", "-frames", "5"});
        ASSERT_TRUE(sway.WaitForTovan(kWaitMs));
        ExpectEndsWell(first);
        // The second saver after an output is added, the third after both change scale.
        const struct {
            std::vector<std::string> commands;
            std::vector<Part> parts;
        } layouts[] = {
            {{"create_output", "output HEADLESS-2 resolution 640x480 position 320 0 scale 1"},
             {{"HEADLESS-1", 0, 0, 640, 480, 2}, {"HEADLESS-2", 320, 0, 640, 480, 1}}},
            {{"output HEADLESS-1 position 0 0 scale 1", "output HEADLESS-2 position 640 0 scale 2"},
             {{"HEADLESS-1", 0, 0, 640, 480, 1}, {"HEADLESS-2", 1280, 0, 640, 480, 2}}},
        };
        for (const auto& layout : layouts) {
            for (const std::string& command : layout.commands)
                ASSERT_TRUE(sway.Swaymsg({command})) << command;
            Child saver = StartSaver(sway, {"-seed", "1", "-frames", "100", "-delay", "1000"});
            ASSERT_TRUE(WaitUntilQuiet(saver));
            ExpectParts(sway, layout.parts, CoreRgb(960, 480, 1, 100), 960);
            ExpectEndsWell(saver);
        }
    }
}

// Its kin: outputs there at the start in layouts that sway scans out, and outputs that come, move
// and change scale while the saver runs.
TEST(WaylandCoverage, EveryOutputIsCoveredAtTheStartAndThroughChanges)
{
    SKIP_WITHOUT("sway", "grim");
    struct Case {
        const char* name;
        const char* config;
        std::vector<std::string> args;
        int pictureWidth, pictureHeight;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        // Before the mend the second output was grey in 7 runs of 7.
        {"two outputs of scale 1, -scale 2",
         "output HEADLESS-1 resolution 640x480 position 0 0 scale 1\n"
         "output HEADLESS-2 resolution 640x480 position 640 0 scale 1",
         {"-scale", "2"}, 640, 240,
         {{"HEADLESS-1", 0, 0, 640, 480, 2}, {"HEADLESS-2", 640, 0, 640, 480, 2}}},
        // Before the mend the scale-1 output showed older frames in part.
        {"scale 1 beside scale 1.5",
         "output HEADLESS-1 resolution 640x480 position 0 0 scale 1\n"
         "output HEADLESS-2 resolution 960x720 position 640 0 scale 1.5",
         {}, 640, 240,
         {{"HEADLESS-1", 0, 0, 640, 480, 2}, {"HEADLESS-2", 960, 0, 960, 720, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_SWAY(sway, c.config);
        ASSERT_TRUE(sway.Swaymsg({"create_output"}));
        std::vector<std::string> args = {"-seed", "6", "-frames", "60", "-delay", "1000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child saver = StartSaver(sway, args);
        ASSERT_TRUE(WaitUntilQuiet(saver));
        ExpectParts(sway, c.parts, CoreRgb(c.pictureWidth, c.pictureHeight, 6, 60),
                    c.pictureWidth);
        ExpectEndsWell(saver);
    }

    // While it runs: an output comes beside the first, moves below it, and the first takes
    // scale 2; each time the picture takes the layout's extent and every output shows its part.
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0 scale 1\n"
                     "output HEADLESS-2 resolution 640x480 position 640 0 scale 2");
    Child saver = StartSaver(sway, {"-seed", "9", "-frames", "60", "-delay", "1000"});
    ASSERT_TRUE(WaitUntilQuiet(saver));
    ExpectParts(sway, {{"HEADLESS-1", 0, 0, 640, 480, 1}}, CoreRgb(640, 480, 9, 60), 640);
    ASSERT_TRUE(sway.Swaymsg({"create_output"}));
    ExpectParts(sway, {{"HEADLESS-1", 0, 0, 640, 480, 1}, {"HEADLESS-2", 1280, 0, 640, 480, 2}},
                CoreRgb(640, 480, 9, 60, {{960, 480}}), 960);
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-2 position 0 480"}));
    ExpectParts(sway, {{"HEADLESS-1", 0, 0, 640, 480, 1}, {"HEADLESS-2", 0, 960, 640, 480, 2}},
                CoreRgb(640, 480, 9, 60, {{960, 480}, {640, 720}}), 640);
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-1 scale 2"}));
    ExpectParts(sway, {{"HEADLESS-1", 0, 0, 640, 480, 2}, {"HEADLESS-2", 0, 960, 640, 480, 2}},
                CoreRgb(640, 480, 9, 60, {{960, 480}, {640, 720}, {320, 720}}), 320);
    ExpectEndsWell(saver);
}

}  // namespace
