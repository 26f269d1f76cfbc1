// The wallpaper's settings are the savers' options: what kscreenlockerrc holds, however hostile,
// gives allowed options, and each value not allowed keeps its default with a line that says why.
#include <gtest/gtest.h>

#include "kde/spirals_settings.h"

namespace {

struct SettingsCase {
    SpiralsSettingValues values;
    long delayUsecs;
    bool haveSeed;
    std::uint32_t seed;
    long frames;
    int scale;
    std::size_t problems;
};

TEST(SpiralsSettings, ReadAsTheSaversOptionsWithDefaultsForWhatIsNotAllowed)
{
    const SettingsCase cases[] = {
        // Missing (empty): every default.
        {{"", "", "", ""}, 50000, false, 0, -1, 0, 0},
        // The main.xml defaults.
        {{"50000", "", "", "auto"}, 50000, false, 0, -1, 0, 0},
        {{"0", "4294967295", "2147483647", "8"}, 0, true, 4294967295u, 2147483647, 8, 0},
        {{"10000000", "0", "0", "1"}, 10000000, true, 0, 0, 1, 0},
        // Past the bounds, negative, not numbers, or numbers in forms the options refuse.
        {{"10000001", "4294967296", "2147483648", "9"}, 50000, false, 0, -1, 0, 4},
        {{"-1", "-7", "-1", "-2"}, 50000, false, 0, -1, 0, 4},
        {{"abc", "0x10", "1e9", "0"}, 50000, false, 0, -1, 0, 4},
        {{"99999999999999999999999", " 5", "5 ", "2.0"}, 50000, false, 0, -1, 0, 4},
        {{"5\t", "+3", "nan", "auto "}, 50000, false, 0, -1, 0, 4},
        // One bad value spoils only itself.
        {{"20000", "12", "bad", "2"}, 20000, true, 12, -1, 2, 1},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE("delay '" + c.values.delay + "' seed '" + c.values.seed + "' frames '" +
                     c.values.frames + "' scale '" + c.values.scale + "'");
        std::vector<std::string> problems;
        const CommonOptions options = ReadSpiralsSettings(c.values, problems);
        EXPECT_EQ(options.delayUsecs, c.delayUsecs);
        EXPECT_EQ(options.haveSeed, c.haveSeed);
        EXPECT_EQ(options.seed, c.seed);
        EXPECT_EQ(options.frames, c.frames);
        EXPECT_EQ(options.scale, c.scale);
        EXPECT_EQ(problems.size(), c.problems);
        EXPECT_FALSE(options.help || options.version);
    }
}

}  // namespace
