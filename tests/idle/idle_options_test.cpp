// The command line of tovan-gnome-idle: the timeout, the saver after "--", and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idle/idle_options.h"

namespace {

// Runs ParseIdleOptions over one table of command lines it must accept and one it must refuse.
// Every case passes through Parse, which supplies the program name and kDefault as the fallback
// saver, so the tables hold only what follows the name.
const char kDefault[] = "/usr/bin/tovan-wayland";

struct Parsed {
    bool ok;
    IdleOptions options;
    std::string error;
};

Parsed Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "tovan-gnome-idle");
    Parsed parsed;
    // Unlike main's argv, this array has no null pointer after its last element, so the parser
    // must stop at argc: {"-timeout", "1"} arrives with a count of 3.
    parsed.ok = ParseIdleOptions(static_cast<int>(args.size()), args.data(), kDefault,
                                 parsed.options, parsed.error);
    return parsed;
}

TEST(IdleOptions, TakeTheTimeoutAndTheSaversCommandLine)
{
    struct Case {
        std::vector<const char*> args;
        unsigned timeout;
        std::vector<std::string> saver;
    };
    // 1 and 86400 are the ends of the accepted range; 300 is expected wherever no -timeout
    // precedes "--".
    const Case cases[] = {
        {{}, 300, {kDefault}},
        {{"-timeout", "1"}, 1, {kDefault}},
        {{"--timeout", "86400"}, 86400, {kDefault}},
        {{"-timeout", "60", "--", "tovan-wayland", "-seed", "3"}, 60, {"tovan-wayland", "-seed", "3"}},
        // After "--" everything is the saver's, options of this program's names too.
        {{"--", "/opt/saver", "-timeout", "--"}, 300, {"/opt/saver", "-timeout", "--"}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.args);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.timeoutSeconds, c.timeout);
        EXPECT_EQ(parsed.options.saver, c.saver);
        EXPECT_FALSE(parsed.options.help);
    }
    EXPECT_TRUE(Parse({"-help"}).options.help);
    EXPECT_TRUE(Parse({"--version"}).options.version);
}

TEST(IdleOptions, RefuseWhatTheyCannotTake)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const char* kTimeout = "-timeout takes a number of seconds from 1 to 86400";
    // 0 and 86401 lie just outside the range. "5s" would pass as 5 if trailing text were ignored,
    // and "0x10" as 16 if hexadecimal were read.
    const Case cases[] = {
        {{"-timeout"}, kTimeout},
        {{"-timeout", "0"}, kTimeout},
        {{"-timeout", "86401"}, kTimeout},
        {{"-timeout", "-5"}, kTimeout},
        {{"-timeout", "5s"}, kTimeout},
        {{"-timeout", "0x10"}, kTimeout},
        {{"-window"}, "unknown option '-window'"},
        {{"tovan-wayland"},
         "unexpected argument 'tovan-wayland' (the saver's command line goes after '--')"},
        {{"--"}, "no saver after '--'"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.args);
        // The expected message names the failing case, and the loop goes on to the rest.
        EXPECT_FALSE(parsed.ok) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
