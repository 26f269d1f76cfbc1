// Every desk is shown: outputs of any mix of scales, fractional ones among them, each show their
// part of one picture, in whole blocks of their own device pixels, grabbed with grim against the
// core's frame; and a running saver goes on through layout changes that lead to such a mix.
#include <signal.h>

#include <algorithm>

#include "output_parts.h"
#include "wait_until.h"
#include "wayland/sway_test.h"

namespace {

const int kWaitMs = 20000;

// How many pixels of a grab differ from what was expected, and the first that does, for the
// message; empty when none. With `rowBlend`, a pixel may lie, channel by channel, between its own
// and the one above or below.
std::string Differences(const Screenshot& shot, const std::vector<std::uint8_t>& expected,
                        int width, bool rowBlend)
{
    if (shot.rgb.size() != expected.size())
        return "a grab of another size";
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    auto between = [&](std::size_t i, std::size_t j) {
        if (j >= expected.size())
            return false;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint8_t a = expected[i + c], b = expected[j + c], got = shot.rgb[i + c];
            if (got < std::min(a, b) || got > std::max(a, b))
                return false;
        }
        return true;
    };
    auto same = [&](std::size_t i) {
        return shot.rgb[i] == expected[i] && shot.rgb[i + 1] == expected[i + 1] &&
               shot.rgb[i + 2] == expected[i + 2];
    };
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < expected.size(); i += 3)
        if (!same(i) && !(rowBlend && ((i >= row && between(i, i - row)) || between(i, i + row))))
            if (count++ == 0)
                first = i / 3;
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels differ, the first at (" +
           std::to_string(first % width) + ", " + std::to_string(first / width) + ")";
}

void ExpectParts(SwaySession& sway, const std::vector<Part>& parts,
                 const std::vector<std::uint8_t>& picture, int pictureWidth)
{
    for (const Part& part : parts) {
        SCOPED_TRACE(part.output);
        const std::vector<std::uint8_t> expected = PartRgb(picture, pictureWidth, part);
        const bool rowBlend = part.drawnWidth > 0;
        Screenshot shot;
        WaitUntil(std::chrono::milliseconds(kWaitMs), [&] {
            shot = sway.Grab(part.output);
            return Differences(shot, expected, part.width, rowBlend).empty();
        }, 100ms);
        EXPECT_EQ(shot.width, part.width);
        EXPECT_EQ(shot.height, part.height);
        EXPECT_EQ(Differences(shot, expected, part.width, rowBlend), "")
            << "not its part of the picture";
    }
}

// sway makes HEADLESS-2, ... with create_output; each output's line is in the config beforehand
// so that it comes at once as it should be.
void CreateOutputs(SwaySession& sway, int count)
{
    for (int i = 1; i < count; ++i)
        ASSERT_TRUE(sway.Swaymsg({"create_output"}));
}

TEST(WaylandScales, EveryMixOfScalesShowsOnePictureOnEveryOutput)
{
    SKIP_WITHOUT("sway", "grim");
    struct Case {
        const char* name;
        const char* config;
        int outputs;
        const char* scale;
        int pictureWidth, pictureHeight;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        // Sway gives the 1366x768 output at 1.5 a logical width of 910, which is taken for 1.5:
        // 3x3 blocks there, 2x2 on the monitor, one picture. Its buffer of 1365x768 meets the
        // output through a viewport of 910x512, which sway draws 1365 pixels wide.
        {"a 1366x768 laptop at 1.5 beside a 1920x1080 monitor at 1",
         "output HEADLESS-1 resolution 1920x1080 position 910 0 scale 1\n"
         "output HEADLESS-2 resolution 1366x768 position 0 0 scale 1.5",
         2, "auto", 1415, 540,
         {{"HEADLESS-1", 910, 0, 1920, 1080, 2}, {"HEADLESS-2", 0, 0, 1366, 768, 3, 1365}}},
        {"the same with -scale 1: the device pixels of each, the laptop's part overlapping",
         "output HEADLESS-1 resolution 1920x1080 position 910 0 scale 1\n"
         "output HEADLESS-2 resolution 1366x768 position 0 0 scale 1.5",
         2, "1", 2830, 1080,
         {{"HEADLESS-1", 910, 0, 1920, 1080, 1}, {"HEADLESS-2", 0, 0, 1366, 768, 1, 1365}}},
        // No picture pixel is whole on all six within 3 times their own blocks: each its own
        // whole blocks, the picture at the rate of 1.75's 2x2 blocks.
        {"scales 1, 1.25, 1.5, 1.75, 2 and 3 side by side",
         "output HEADLESS-1 resolution 400x300 position 0 0 scale 1\n"
         "output HEADLESS-2 resolution 500x375 position 400 0 scale 1.25\n"
         "output HEADLESS-3 resolution 600x450 position 800 0 scale 1.5\n"
         "output HEADLESS-4 resolution 700x525 position 1200 0 scale 1.75\n"
         "output HEADLESS-5 resolution 800x600 position 1600 0 scale 2\n"
         "output HEADLESS-6 resolution 1200x900 position 2000 0 scale 3",
         6, "auto", 2150, 450,
         {{"HEADLESS-1", 0, 0, 400, 300, 1},
          {"HEADLESS-2", 350, 0, 500, 375, 1},
          {"HEADLESS-3", 700, 0, 600, 450, 1},
          {"HEADLESS-4", 2100, 0, 700, 525, 2},
          {"HEADLESS-5", 2800, 0, 800, 600, 2},
          {"HEADLESS-6", 5250, 0, 1200, 900, 3}}},
        {"scales 2 and 1 with -scale 2: 2x2 blocks on both",
         "output HEADLESS-1 resolution 640x480 position 0 0 scale 2\n"
         "output HEADLESS-2 resolution 640x480 position 320 0 scale 1",
         2, "2", 480, 240,
         {{"HEADLESS-1", 0, 0, 640, 480, 2}, {"HEADLESS-2", 320, 0, 640, 480, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_SWAY(sway, c.config);
        CreateOutputs(sway, c.outputs);
        Child saver =
            StartSaver(sway, {"-seed", "6", "-frames", "60", "-delay", "1000", "-scale", c.scale});
        ExpectParts(sway, c.parts, CoreRgb(c.pictureWidth, c.pictureHeight, 6, 60),
                    c.pictureWidth);
        EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
        EXPECT_EQ(ExitStatus(saver, 0), 0);
        EXPECT_EQ(ReadStderr(saver), "");
    }
}

// A layout change never ends the saver: outputs that come, take another size or a scale no one
// picture fitted before go on showing their part of it.
TEST(WaylandScales, ARunningSaverGoesOnThroughLayoutChanges)
{
    SKIP_WITHOUT("sway", "grim");
    START_SWAY(sway, "output HEADLESS-1 resolution 800x600 position 0 0 scale 1\n"
                     "output HEADLESS-2 resolution 1920x1080 position 800 0 scale 1");
    Child saver = StartSaver(sway, {"-seed", "8", "-frames", "60", "-delay", "1000"});
    ExpectParts(sway, {{"HEADLESS-1", 0, 0, 800, 600, 1}}, CoreRgb(800, 600, 8, 60), 800);
    ASSERT_TRUE(sway.Swaymsg({"create_output"}));
    ExpectParts(sway,
                {{"HEADLESS-1", 0, 0, 800, 600, 1}, {"HEADLESS-2", 800, 0, 1920, 1080, 1}},
                CoreRgb(800, 600, 8, 60, {{2720, 1080}}), 2720);
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-1 resolution 640x480"}));
    ExpectParts(sway,
                {{"HEADLESS-1", 0, 0, 640, 480, 1}, {"HEADLESS-2", 800, 0, 1920, 1080, 1}},
                CoreRgb(800, 600, 8, 60, {{2720, 1080}}), 2720);
    // Scale 3: 213x160 logical, read as 3 from the sizes; 3x3 blocks in a buffer of the 639
    // columns sway draws the 213 in.
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-1 scale 3"}));
    ExpectParts(sway,
                {{"HEADLESS-1", 0, 0, 640, 480, 3, 639}, {"HEADLESS-2", 800, 0, 1920, 1080, 1}},
                CoreRgb(800, 600, 8, 60, {{2720, 1080}}), 2720);
    // Scale 1.25 beside 1: no common picture pixel within 3 times their own; blocks of 1.
    ASSERT_TRUE(sway.Swaymsg({"output HEADLESS-1 resolution 1000x750 scale 1.25"}));
    ExpectParts(sway,
                {{"HEADLESS-1", 0, 0, 1000, 750, 1}, {"HEADLESS-2", 800, 0, 1920, 1080, 1}},
                CoreRgb(800, 600, 8, 60, {{2720, 1080}}), 2720);
    EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(saver, 0), 0);
    EXPECT_EQ(ReadStderr(saver), "");
}

}  // namespace
