// The command line of tovan-wayland: its own -window around the options every saver shares.
#include "wayland/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts a program name in front as argv[0], so the callers list only the arguments. It does not
// reset options, which keep what an earlier call left in them.
bool Parse(std::vector<const char*> args, WaylandOptions& options, std::string& error)
{
    args.insert(args.begin(), "tovan-wayland");
    return ParseWaylandOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(WaylandOptions, TakeWindowAndTheSharedOptions)
{
    WaylandOptions options;
    std::string error;
    ASSERT_TRUE(Parse({}, options, error)) << error;
    EXPECT_FALSE(options.window);
    EXPECT_EQ(options.delayUsecs, 50000);
    EXPECT_EQ(options.scale, 0);
    // Two dashes are taken like one.
    ASSERT_TRUE(Parse({"--window", "-seed", "7", "-frames", "3", "-delay", "10", "-scale", "2"},
                      options, error))
        << error;
    EXPECT_TRUE(options.window);
    EXPECT_TRUE(options.haveSeed);
    EXPECT_EQ(options.seed, 7u);
    EXPECT_EQ(options.frames, 3);
    EXPECT_EQ(options.delayUsecs, 10);
    EXPECT_EQ(options.scale, 2);
    // An unknown option after -version is no error.
    ASSERT_TRUE(Parse({"-version", "-nonsense"}, options, error));
    EXPECT_TRUE(options.version);
}

TEST(WaylandOptions, RefuseWhatTheyDoNotKnowWithOneLine)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // -window-id shows that -window must match as a whole name, not as a prefix. The 9 is one
    // above the largest scale, and the -1 is read as the value of -delay, not as another option.
    const Case cases[] = {
        {{"-root"}, "unknown option '-root'"},
        {{"-window-id", "0x1"}, "unknown option '-window-id'"},
        {{"window"}, "unexpected argument 'window'"},
        {{"-seed"}, "option -seed needs a value"},
        {{"-scale", "9"}, "-scale needs a whole number from 1 to 8 or auto, not '9'"},
        {{"-delay", "-1"}, "-delay needs microseconds from 0 to 10000000, not '-1'"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that no message from the case before can satisfy the
        // comparison.
        WaylandOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, options, error)) << c.args[0];
        EXPECT_EQ(error, c.error);
    }
}

TEST(WaylandOptions, UsageListsEveryOption)
{
    for (const char* option : {"-window", "-delay", "-seed", "-frames", "-scale", "-help", "-version"})
        EXPECT_NE(std::string(kWaylandUsage).find(std::string("  ") + option + " "), std::string::npos)
            << option;
}

}  // namespace
