// One rule for the numbers of every Linux program's command line (and XScreenSaver's window id):
// leading zeros are taken, however many, and the value, not the count of its digits, is bounded.
// The page holds to the same rule (tests/web/page_test.js).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "idle/idle_options.h"
#include "render/render_options.h"
#include "wayland/options.h"
#include "xsaver/options.h"

namespace {

using Values = std::map<std::string, std::uint64_t>;

// Widens a parsed field to the one type the map holds, so that fields of different integer types
// can be compared alike. A negative value would not slip through: -1 becomes 18446744073709551615,
// which matches no row.
template <typename T>
std::uint64_t U(T value)
{
    return static_cast<std::uint64_t>(value);
}

// What `program` reads from `args`: false when it refuses them, else its numbers by name.
bool Read(const std::string& program, std::vector<const char*> args, Values& values)
{
    // The parsers take argv as main gets it, with the program's name at index 0, so the options
    // must start at index 1. `args` is a copy, and the name's pointer is borrowed from `program`,
    // which outlives the call.
    args.insert(args.begin(), program.c_str());
    const int argc = static_cast<int>(args.size());
    std::string error;
    // The name picks the parser. The map is filled after a successful parse, so a refusal leaves
    // it as the caller passed it.
    if (program == "tovan") {
        SaverOptions o;
        if (!ParseSaverOptions(argc, args.data(), o, error))
            return false;
        // These keys are what the table's `name` column is looked up by, so a key and its rows
        // must be spelled alike.
        values = {{"delay", U(o.delayUsecs)}, {"seed", U(o.seed)}, {"frames", U(o.frames)}, {"scale", U(o.scale)},
                  {"window-id", U(o.windowId)}};
    } else if (program == "tovan-wayland") {
        WaylandOptions o;
        if (!ParseWaylandOptions(argc, args.data(), o, error))
            return false;
        values = {{"delay", U(o.delayUsecs)}, {"seed", U(o.seed)}, {"frames", U(o.frames)}, {"scale", U(o.scale)}};
    } else if (program == "tovan-render") {
        RenderOptions o;
        if (!ParseRenderOptions(argc, args.data(), o, error))
            return false;
        values = {{"width", U(o.width)}, {"height", U(o.height)}, {"seed", U(o.seed)}, {"frames", U(o.frames)},
                  {"scale", U(o.scale)}, {"every", U(o.every)}};
    } else {
        // Any name not matched above lands here, so a further program needs a branch of its own
        // before this one.
        IdleOptions o;
        if (!ParseIdleOptions(argc, args.data(), "tovan-wayland", o, error))
            return false;
        values = {{"timeout", U(o.timeoutSeconds)}};
    }
    return true;
}

const char kZeros[] = "000000000000000000000000000000";  // 30, past any bound's digits

// Zeros("8") is 31 characters long and still means 8. A hexadecimal prefix has to be put before
// the result, as in "0x" + Zeros("FFFFFFFF"), because the zeros belong after the x.
std::string Zeros(const std::string& number)
{
    return kZeros + number;
}

// Many rows come in pairs, a bound and the number one past it, with the same zeros before both.
// With -delay, 10000000 is taken and 10000001 refused though both are 38 characters long, so the
// value alone can make the difference.
TEST(LeadingZeros, AreTakenAndTheValueIsBoundedInEveryProgram)
{
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* name;      // the number read, when taken
        std::uint64_t value;   // 0 with `taken` false
        bool taken;
    };
    // 4294967296 is 2^32 and would turn into 0 if cut to 32 bits; 2147483648 is one more than a
    // 32-bit int holds. The zero rows for -scale and -timeout show that the lower bound holds too:
    // 31 zeros are still 0. In --size each side of the x is read with its own zeros.
    const Case cases[] = {
        {"tovan", {"-delay", Zeros("10000000")}, "delay", 10000000, true},
        {"tovan", {"-delay", Zeros("10000001")}, "delay", 0, false},
        {"tovan", {"-seed", Zeros("4294967295")}, "seed", 4294967295u, true},
        {"tovan", {"-seed", Zeros("4294967296")}, "seed", 0, false},
        {"tovan", {"-frames", Zeros("2147483647")}, "frames", 2147483647, true},
        {"tovan", {"-frames", Zeros("2147483648")}, "frames", 0, false},
        {"tovan", {"-scale", Zeros("8")}, "scale", 8, true},
        {"tovan", {"-scale", Zeros("9")}, "scale", 0, false},
        {"tovan", {"-scale", Zeros("0")}, "scale", 0, false},
        {"tovan", {"-window-id", Zeros("4294967295")}, "window-id", 4294967295u, true},
        {"tovan", {"-window-id", Zeros("4294967296")}, "window-id", 0, false},
        {"tovan", {"-window-id", "0x" + Zeros("FFFFFFFF")}, "window-id", 0xFFFFFFFFu, true},
        {"tovan", {"-window-id", "0X" + Zeros("100000000")}, "window-id", 0, false},
        {"tovan-wayland", {"-delay", Zeros("7")}, "delay", 7, true},
        {"tovan-wayland", {"-seed", Zeros("4294967295")}, "seed", 4294967295u, true},
        {"tovan-wayland", {"-seed", Zeros("4294967296")}, "seed", 0, false},
        {"tovan-wayland", {"-frames", Zeros("3")}, "frames", 3, true},
        {"tovan-wayland", {"-scale", Zeros("2")}, "scale", 2, true},
        {"tovan-render", {"--seed", Zeros("4294967295"), "--out", "a.png"}, "seed", 4294967295u, true},
        {"tovan-render", {"--seed=" + Zeros("4294967296"), "--out", "a.png"}, "seed", 0, false},
        {"tovan-render", {"--frames", Zeros("2147483647"), "--out", "a.png"}, "frames", 2147483647, true},
        {"tovan-render", {"--frames", Zeros("2147483648"), "--out", "a.png"}, "frames", 0, false},
        {"tovan-render", {"--scale", Zeros("8"), "--out", "a.png"}, "scale", 8, true},
        {"tovan-render", {"--every", Zeros("5"), "--out", "f%d.png"}, "every", 5, true},
        {"tovan-render", {"--size", Zeros("32767") + "x" + Zeros("1"), "--out", "a.png"}, "width", 32767, true},
        {"tovan-render", {"--size", "1x" + Zeros("32767"), "--out", "a.png"}, "height", 32767, true},
        {"tovan-render", {"--size", Zeros("32768") + "x1", "--out", "a.png"}, "width", 0, false},
        {"tovan-gnome-idle", {"-timeout", Zeros("86400")}, "timeout", 86400, true},
        {"tovan-gnome-idle", {"-timeout", Zeros("86401")}, "timeout", 0, false},
        {"tovan-gnome-idle", {"-timeout", Zeros("0")}, "timeout", 0, false},
    };
    for (const Case& c : cases) {
        std::string line = c.program;
        std::vector<const char*> args;
        // `a` must be a reference: the pointers kept in `args` point into the strings of the
        // table, which live through the loop, while a copy would be gone after each round.
        for (const std::string& a : c.args) {
            line += " " + a;
            args.push_back(a.c_str());
        }
        SCOPED_TRACE(line);
        Values values;
        // An assertion that ends the test, since after a wrong refusal the map would be empty and
        // the at() below would throw.
        ASSERT_EQ(Read(c.program, args, values), c.taken);
        if (c.taken) {
            EXPECT_EQ(values.at(c.name), c.value);
        }
    }
}

TEST(LeadingZeros, AreTakenInTheWindowXscreensaverNames)
{
    // Both spellings name the same window: 0x400001 is 4 * 16^5 + 1 = 4194305. The options are
    // default ones, so the id has to come from the string.
    for (const std::string& id : {"0x" + Zeros("400001"), Zeros("4194305")}) {
        SCOPED_TRACE(id);
        // A new target for each spelling, so the second cannot pass on the id the first left
        // behind.
        DrawTarget target;
        std::string error;
        ASSERT_TRUE(ChooseDrawTarget(SaverOptions(), id.c_str(), target, error)) << error;
        EXPECT_EQ(target.windowId, 0x400001u);
    }
    DrawTarget target;
    std::string error;
    // 0x100000000 is 2^32, one past the largest 32-bit id. The temporary string lives until the
    // call is over, so its c_str() holds that long.
    EXPECT_FALSE(ChooseDrawTarget(SaverOptions(), ("0x" + Zeros("100000000")).c_str(), target, error));
}

}  // namespace
