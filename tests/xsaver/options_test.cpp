/*
 * Checks how the saver's command line is turned into a choice of window to draw on. Arguments go
 * through ParseSaverOptions, which fills a SaverOptions or an error text. The DrawTarget tests
 * then hand the options, with a value for XSCREENSAVER_WINDOW, to ChooseDrawTarget. That value is
 * passed as a plain argument, so no test has to change the process's environment. The larger tests
 * are tables with one row per command line, and a trace names the row when a check fails.
 */
#include "xsaver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one call of the parser gave back. `ok` has no initial value, so a Parsed should come from
// Parse, which sets it.
struct Parsed {
    bool ok;
    SaverOptions options;
    std::string error;
};

// Takes the vector by value because the program name is inserted into it: the tables' rows are
// const and must stay as written for the trace.
Parsed Parse(std::vector<const char*> args)
{
    // The parser skips argv[0], so {"-root"} has to arrive as {"tovan", "-root"} with a count of
    // 2. Without this the first option under test would be taken for the program name and go
    // unchecked.
    args.insert(args.begin(), "tovan");
    Parsed p;
    p.ok = ParseSaverOptions(static_cast<int>(args.size()), args.data(), p.options, p.error);
    return p;
}

TEST(SaverOptions, DefaultsWithoutArguments)
{
    const Parsed p = Parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.target, TargetKind::Default);
    EXPECT_EQ(p.options.delayUsecs, 50000);
    // A flag of its own is needed because 0 is a valid seed: "-seed 0" gives haveSeed true and
    // seed 0.
    EXPECT_FALSE(p.options.haveSeed);
    // -1 stands for no -frames given, and stays distinct from "-frames 0", which is accepted as 0.
    EXPECT_EQ(p.options.frames, -1);
    EXPECT_TRUE(p.options.display.empty());
    EXPECT_FALSE(p.options.help);
}

// A row states every value it expects, including those its arguments leave alone, so an option
// that disturbs another's default fails too.
struct Accepted {
    std::vector<const char*> args;
    TargetKind target;
    unsigned long windowId;
    long delay;
    long frames;
    bool haveSeed;
    std::uint32_t seed;
};

TEST(SaverOptions, AcceptsEveryOptionWithOneOrTwoDashes)
{
    // The largest accepted values sit here and their successors in the rejection table: delay
    // 10000000 against 10000001, seed 4294967295 against 4294967296, frames 2147483647 against
    // 2147483648. A window id may be decimal or hex with 0x or 0X, up to 0xFFFFFFFF.
    const Accepted cases[] = {
        {{"-root"}, TargetKind::Root, 0, 50000, -1, false, 0},
        {{"--root"}, TargetKind::Root, 0, 50000, -1, false, 0},
        {{"-window"}, TargetKind::OwnWindow, 0, 50000, -1, false, 0},
        {{"--window"}, TargetKind::OwnWindow, 0, 50000, -1, false, 0},
        {{"-window-id", "1234"}, TargetKind::WindowId, 1234, 50000, -1, false, 0},
        {{"--window-id", "0x2a00007"}, TargetKind::WindowId, 0x2a00007, 50000, -1, false, 0},
        {{"-window-id", "0XFFFFFFFF"}, TargetKind::WindowId, 0xFFFFFFFF, 50000, -1, false, 0},
        {{"-delay", "0"}, TargetKind::Default, 0, 0, -1, false, 0},
        {{"--delay", "10000000"}, TargetKind::Default, 0, 10000000, -1, false, 0},
        {{"-seed", "0"}, TargetKind::Default, 0, 50000, -1, true, 0},
        {{"-seed", "4294967295"}, TargetKind::Default, 0, 50000, -1, true, 4294967295u},
        {{"-frames", "0"}, TargetKind::Default, 0, 50000, 0, false, 0},
        {{"--frames", "2147483647"}, TargetKind::Default, 0, 50000, 2147483647, false, 0},
        {{"--root", "-delay", "20000", "--seed", "7", "-frames", "3"}, TargetKind::Root, 0, 20000, 3,
         true, 7},
    };
    for (const Accepted& c : cases) {
        const Parsed p = Parse(c.args);
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        // An ASSERT leaves the whole test, so after a refused row the later rows are not run.
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.target, c.target);
        EXPECT_EQ(p.options.windowId, c.windowId);
        EXPECT_EQ(p.options.delayUsecs, c.delay);
        EXPECT_EQ(p.options.frames, c.frames);
        EXPECT_EQ(p.options.haveSeed, c.haveSeed);
        EXPECT_EQ(p.options.seed, c.seed);
    }
}

struct WindowChoice {
    std::vector<const char*> args;
    TargetKind target;
    unsigned long windowId;
};

TEST(SaverOptions, WindowIdWinsOverRootAndRootOverWindowInAnyOrder)
{
    // Rank decides, not position: "-window -window-id 9 -root" must give id 9, where a parser that
    // kept the last target would give Root. Position counts only between two ids, so 5 followed by
    // 0x7 gives 7.
    const WindowChoice cases[] = {
        // The settings dialog's preview.
        {{"-root", "--window-id", "0x400BD9"}, TargetKind::WindowId, 0x400BD9},
        {{"--window-id", "0x400BD9", "-root"}, TargetKind::WindowId, 0x400BD9},
        {{"-window", "-window-id", "5"}, TargetKind::WindowId, 5},
        {{"-window-id", "5", "-window"}, TargetKind::WindowId, 5},
        {{"-root", "-window", "-window-id", "9"}, TargetKind::WindowId, 9},
        {{"-window", "-window-id", "9", "-root"}, TargetKind::WindowId, 9},
        {{"-root", "-window"}, TargetKind::Root, 0},
        {{"-window", "-root"}, TargetKind::Root, 0},
        {{"-window", "-delay", "7", "--root"}, TargetKind::Root, 0},
        {{"-root", "-root"}, TargetKind::Root, 0},
        {{"-window", "-window"}, TargetKind::OwnWindow, 0},
        // Of two ids, the last one.
        {{"-window-id", "5", "-window-id", "0x7"}, TargetKind::WindowId, 7},
    };
    for (const WindowChoice& c : cases) {
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.target, c.target);
        EXPECT_EQ(p.options.windowId, c.windowId);
    }
}

TEST(SaverOptions, HelpVersionAndDisplay)
{
    EXPECT_TRUE(Parse({"-help"}).options.help);
    EXPECT_TRUE(Parse({"--help"}).options.help);
    EXPECT_TRUE(Parse({"-root", "-h"}).options.help);
    for (const char* version : {"-version", "--version"}) {
        // Asking for the version is a successful parse, so a caller has to look at the flag as
        // well as at the result.
        const Parsed v = Parse({"-root", version});
        EXPECT_TRUE(v.ok) << version;
        EXPECT_TRUE(v.options.version) << version;
        EXPECT_FALSE(v.options.help) << version;
    }
    EXPECT_FALSE(Parse({"-root"}).options.version);
    // Every option is in the usage text.
    for (const char* option : {"-root", "-window ", "-window-id", "-delay", "-seed", "-frames",
                               "-display", "-help", "-version"})
        EXPECT_NE(std::string(kSaverUsage).find(option), std::string::npos) << option;
    const Parsed p = Parse({"-display", ":7"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.display, ":7");
}

// `errorMentions` is a fragment the message must contain, usually the offending word, so the rest
// of the wording can change freely.
struct Rejected {
    std::vector<const char*> args;
    const char* errorMentions;
};

TEST(SaverOptions, RejectsWithOneLineNamingTheProblem)
{
    // For an empty -delay value the message must name the option, since the value itself would
    // show nothing. The last two rows check that a valid -root does not rescue a bad or missing
    // window id.
    const Rejected cases[] = {
        {{"-fullscreen"}, "-fullscreen"},
        {{"---root"}, "---root"},
        {{"root"}, "root"},
        {{"-"}, "'-'"},
        {{"--"}, "'--'"},
        {{""}, "''"},
        {{"-delay"}, "needs a value"},
        {{"-delay", "-5"}, "-5"},
        {{"-delay", "10000001"}, "10000001"},
        {{"-delay", "50ms"}, "50ms"},
        {{"-delay", ""}, "-delay"},
        {{"-seed", "4294967296"}, "4294967296"},
        {{"-seed", "0x10"}, "0x10"},
        {{"-frames", "2147483648"}, "2147483648"},
        {{"-frames", " 3"}, " 3"},
        {{"-window-id", "0x"}, "0x"},
        {{"-window-id", "0x100000000"}, "0x100000000"},
        {{"-window-id", "4294967296"}, "4294967296"},
        {{"-window-id", "12abc"}, "12abc"},
        {{"-window-id", "0x12g"}, "0x12g"},
        {{"-window-id", "-1"}, "-1"},
        {{"-root", "-window-id", "0x"}, "0x"},
        {{"-root", "-window-id"}, "needs a value"},
    };
    for (const Rejected& c : cases) {
        std::string line;
        // Brackets make empty arguments and leading spaces visible: {"-frames", " 3"} is traced as
        // "[-frames] [ 3]".
        for (const char* a : c.args)
            line += std::string("[") + a + "] ";
        SCOPED_TRACE(line);
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(c.errorMentions), std::string::npos) << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
    }
}

// Each row expects exactly one outcome: a window of its own, the root window, or a nonzero
// windowId.
struct TargetCase {
    std::vector<const char*> args;
    const char* environment;  // XSCREENSAVER_WINDOW, null when unset
    bool ownWindow;
    bool root;
    unsigned long windowId;
};

TEST(DrawTarget, FollowsTheOptionsAndXscreensaverWindow)
{
    // An id in the variable replaces both the default and -root, but gives way to -window and
    // -window-id. An empty variable counts as unset. 0x400001 and 4194305 are the same id in the
    // two notations.
    const TargetCase cases[] = {
        {{}, nullptr, true, false, 0},
        {{}, "", true, false, 0},
        {{}, "0x400001", false, false, 0x400001},
        {{}, "4194305", false, false, 4194305},
        {{"-root"}, nullptr, false, true, 0},
        {{"--root"}, "0x400001", false, false, 0x400001},
        {{"-window"}, "0x400001", true, false, 0},
        {{"-window-id", "77"}, "0x400001", false, false, 77},
        {{"-root", "-window-id", "77"}, "0x400001", false, false, 77},
        {{"-root", "-window-id", "77"}, nullptr, false, false, 77},
        {{"-window", "-root"}, nullptr, false, true, 0},
        {{"-window", "-root"}, "0x400001", false, false, 0x400001},
    };
    for (const TargetCase& c : cases) {
        // The null test is needed because appending a null pointer to a std::string is undefined.
        SCOPED_TRACE(std::string(c.args.empty() ? "(none)" : c.args[0]) + " env " +
                     (c.environment ? c.environment : "unset"));
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok);
        DrawTarget target;
        std::string error;
        ASSERT_TRUE(ChooseDrawTarget(p.options, c.environment, target, error)) << error;
        EXPECT_EQ(target.ownWindow, c.ownWindow);
        EXPECT_EQ(target.root, c.root);
        EXPECT_EQ(target.windowId, c.windowId);
    }
}

TEST(DrawTarget, RefusesAnEnvironmentWindowThatIsNoId)
{
    for (const char* bad : {"window", "0x", "-3", "0x1zz"}) {
        SCOPED_TRACE(bad);
        // Only these two kinds take their window from the variable in the table above, so they are
        // the ones a malformed value must stop rather than fall back to another window.
        for (TargetKind kind : {TargetKind::Default, TargetKind::Root}) {
            SaverOptions options;
            options.target = kind;
            DrawTarget target;
            std::string error;
            EXPECT_FALSE(ChooseDrawTarget(options, bad, target, error));
            // The message has to name the variable, because the bad value is nowhere on the
            // command line.
            EXPECT_NE(error.find("XSCREENSAVER_WINDOW"), std::string::npos);
        }
    }
}

}  // namespace
