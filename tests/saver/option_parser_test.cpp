// The one option parser of the Linux programs, on a table of its own: both spellings, flags,
// values after '=' or as the next word, the lines said for what is refused, the end of the reading
// at help or version; and the decimal numbers every program reads.
#include "saver/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where the table's options put what they read. The defaults are values the accepted rows cannot
// produce by reading: -1 is outside 2 to 300, and "(none)" differs from the empty text that
// "--text=" gives, so an untouched field can be told from a read one.
struct Read {
    bool flag = false;
    bool last = false;
    // Set through the "number" option alone; "said" writes to the same `number` but is not given
    // this flag.
    bool haveNumber = false;
    int number = -1;
    std::string text = "(none)";
};

// The options keep references to `read`, so it must outlive the parse that uses the table.
std::vector<Option> Table(Read& read)
{
    // One option of each kind. "number" takes 300 and refuses 1 and 301. The message of "said" has
    // two {} to show that the first alone is filled: the value x gives "said x twice? no: '{}'".
    // Its WhenMissing line takes the place of the usual "needs a value" one.
    return {
        FlagOption("flag", read.flag),
        LastOption("last", 'l', read.last),
        NumberOption("number", read.number, 2, 300, "bad number '{}'", &read.haveNumber),
        ValueOption("text", [&read](const std::string& value, std::string& error) {
            // A value function can refuse on its own grounds; the line it puts in `error` is what
            // the caller gets, with nothing added.
            if (value == "refused") {
                error = "no text 'refused'";
                return false;
            }
            read.text = value;
            return true;
        }),
        NumberOption("said", read.number, 0, 9, "said {} twice? no: '{}'").WhenMissing("said what?"),
    };
}

// The defaults here must stay equal to those of Read, as an accepted row that leaves a field out
// expects it untouched.
struct Case {
    OptionSpelling spelling;
    std::vector<const char*> args;
    bool ok;
    std::string error;  // the whole line, when refused
    bool flag = false, last = false;
    int number = -1;
    std::string text = "(none)";
};

// With kSaver a name or a letter takes one or two dashes, and '=' does not part a name from its
// value. With kGnu a name takes two dashes and a letter one, and the value may follow '=' or be
// the next word.
const OptionSpelling kSaver = OptionSpelling::OneOrTwoDashes;
const OptionSpelling kGnu = OptionSpelling::Gnu;

// Some rows differ in the spelling alone. "--flag" after the text option is its value for kSaver
// but leaves the value missing for kGnu. "--text=a=b" is split at the first '=', so the text is
// "a=b". "--number=0300" gives 300, not the 192 it would be in octal.
TEST(OptionParser, ReadsEachSpellingAgainstTheTable)
{
    const Case cases[] = {
        {kSaver, {}, true, "", false, false, -1, "(none)"},
        {kSaver, {"-flag", "--number", "7", "-text", "a b"}, true, "", true, false, 7, "a b"},
        // The value is always the next word, whatever it looks like.
        {kSaver, {"-text", "--flag"}, true, "", false, false, -1, "--flag"},
        {kSaver, {"-text", "-"}, true, "", false, false, -1, "-"},
        {kSaver, {"-text", ""}, true, "", false, false, -1, ""},
        // The last of a repeated option wins.
        {kSaver, {"-number", "3", "-number", "4"}, true, "", false, false, 4, "(none)"},
        // A letter takes one or two dashes as a name does; the reading ends at a last flag.
        {kSaver, {"-flag", "--l", "-bogus", "stray"}, true, "", true, true, -1, "(none)"},
        {kSaver, {"-l"}, true, "", false, true, -1, "(none)"},
        {kSaver, {"-last", "-number"}, true, "", false, true, -1, "(none)"},
        {kSaver, {"-number", "1"}, false, "bad number '1'"},
        {kSaver, {"-number", "301"}, false, "bad number '301'"},
        {kSaver, {"-number", "-5"}, false, "bad number '-5'"},
        {kSaver, {"-number"}, false, "option -number needs a value"},
        {kSaver, {"-said"}, false, "said what?"},
        {kSaver, {"-said", "x"}, false, "said x twice? no: '{}'"},
        {kSaver, {"-text", "refused"}, false, "no text 'refused'"},
        {kSaver, {"-number=7"}, false, "unknown option '-number=7'"},
        {kSaver, {"--flag=1"}, false, "unknown option '--flag=1'"},
        {kSaver, {"-fla"}, false, "unknown option '-fla'"},
        {kSaver, {"-L"}, false, "unknown option '-L'"},
        {kSaver, {"-flag", "stray"}, false, "unexpected argument 'stray'"},
        {kSaver, {"-"}, false, "unexpected argument '-'"},
        {kSaver, {"--"}, false, "unexpected argument '--'"},
        {kSaver, {"---flag"}, false, "unexpected argument '---flag'"},
        {kSaver, {""}, false, "unexpected argument ''"},
        // An error before the last flag is said; the last flag does not hide it.
        {kSaver, {"-bogus", "-last"}, false, "unknown option '-bogus'"},

        {kGnu, {"--flag", "--number", "7", "--text=a=b"}, true, "", true, false, 7, "a=b"},
        {kGnu, {"--number=0300", "--text="}, true, "", false, false, 300, ""},
        {kGnu, {"--text", "-"}, true, "", false, false, -1, "-"},
        {kGnu, {"--text", "-flag"}, true, "", false, false, -1, "-flag"},
        {kGnu, {"--text=--flag"}, true, "", false, false, -1, "--flag"},
        {kGnu, {"-l", "--bogus"}, true, "", false, true, -1, "(none)"},
        // A flag given a value after '=' does not look at it.
        {kGnu, {"--last=no"}, true, "", false, true, -1, "(none)"},
        // The next word that starts with "--" is the next option, not a value.
        {kGnu, {"--text", "--flag"}, false, "--text needs a value"},
        {kGnu, {"--said", "--flag"}, false, "said what?"},
        {kGnu, {"--number"}, false, "--number needs a value"},
        {kGnu, {"--number="}, false, "bad number ''"},
        {kGnu, {"-flag"}, false, "unknown option '-flag'"},
        {kGnu, {"--l"}, false, "unknown option '--l'"},
        {kGnu, {"-l=x"}, false, "unknown option '-l=x'"},
        {kGnu, {"--"}, false, "unknown option '--'"},
        {kGnu, {"--=x"}, false, "unknown option '--=x'"},
        {kGnu, {"---flag"}, false, "unknown option '---flag'"},
        {kGnu, {"-"}, false, "unexpected argument '-'"},
        {kGnu, {"x"}, false, "unexpected argument 'x'"},
    };
    for (const Case& c : cases) {
        // The brackets keep an empty word or one with a space visible in the trace: {"-text", ""}
        // is shown as "saver: [-text] []".
        std::string line = c.spelling == kGnu ? "gnu:" : "saver:";
        for (const char* a : c.args)
            line += std::string(" [") + a + "]";
        SCOPED_TRACE(line);
        std::vector<const char*> argv = c.args;
        // Stands where main's argv has the program's name; the reading starts at the word after
        // it.
        argv.insert(argv.begin(), "program");
        // New for each row, so nothing read by an earlier one can make a later one pass.
        Read read;
        std::string error;
        // The table is a temporary that lives until the call returns, and `read` outlives it. The
        // rules name the spelling and no hint, so the expected lines end without one.
        const bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), Table(read), {c.spelling}, error);
        EXPECT_EQ(ok, c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            // For a refused row the line is all that counts. Options before the bad word may
            // already have been stored, as -flag may be in {"-flag", "stray"}, and that is not
            // compared.
            continue;
        }
        EXPECT_EQ(read.flag, c.flag);
        EXPECT_EQ(read.last, c.last);
        EXPECT_EQ(read.number, c.number);
        // -1 can stand for "not given" because the option's range starts at 2.
        EXPECT_EQ(read.haveNumber, c.number != -1);
        EXPECT_EQ(read.text, c.text);
    }
}

// Control characters come out as visible text: a line break as a backslash and n, the escape
// character as \x1b, the bell as \x07. The hint belongs to the line for an unexpected argument:
// the second and third rows pass the same one, and the unknown option's line ends without it.
TEST(OptionParser, ShowsTheUsersWordsEscapedAndAddsTheHint)
{
    struct Said {
        std::vector<const char*> args;
        const char* hint;
        std::string error;
    };
    const Said cases[] = {
        {{"x\n\x1b[31mRED"}, "", "unexpected argument 'x\\n\\x1b[31mRED'"},
        {{"x\n"}, " (a hint)", "unexpected argument 'x\\n' (a hint)"},
        {{"-x\x1b]0;t\a"}, " (a hint)", "unknown option '-x\\x1b]0;t\\x07'"},
        {{"-number", "1\r"}, "", "bad number '1\\r'"},
    };
    for (const Said& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<const char*> argv = c.args;
        argv.insert(argv.begin(), "program");
        Read read;
        std::string error;
        OptionRules rules = {kSaver, c.hint};
        EXPECT_FALSE(ParseOptions(static_cast<int>(argv.size()), argv.data(), Table(read), rules, error));
        EXPECT_EQ(error, c.error);
    }
}

// Digits are all that is taken: a sign, a space at either end, a 0x prefix, a decimal point or an
// empty text is refused, not read in part.
TEST(OptionParser, DecimalsTakeLeadingZerosAndAreBoundedByTheirValue)
{
    struct Number {
        const char* text;
        // The bound itself is still taken: with 10, "10" passes and "11" does not, and with 0 the
        // one number left is 0.
        std::uint64_t max;
        bool ok;
        std::uint64_t value;
    };
    // 18446744073709551616 is 2^64 and 36893488147419103232 is 2^65. Both would become 0 in 64
    // bits and so pass under any bound, which is why the overflow has to be noticed while the
    // digits are read, not by comparing the result with the bound.
    const Number cases[] = {
        {"0", 0, true, 0},
        {"7", 10, true, 7},
        {"10", 10, true, 10},
        {"11", 10, false, 0},
        {"007", 10, true, 7},
        {"0000000000000000000000000000000000000000000000000000000000000000000000000007", 10, true, 7},
        {"00000000000000000000000000000000004294967295", 4294967295u, true, 4294967295u},
        {"00000000000000000000000000000000004294967296", 4294967295u, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        // Past what 64 bits hold: refused, never wrapped round to a small value.
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"36893488147419103232", UINT64_MAX, false, 0},
        {"99999999999999999999999999", 4294967295u, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {" 1", 10, false, 0},
        {"1 ", 10, false, 0},
        {"0x1", 10, false, 0},
        {"1.0", 10, false, 0},
    };
    for (const Number& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t value = 0;
        EXPECT_EQ(ParseDecimal(c.text, c.max, value), c.ok);
        // After a refusal the output is not looked at, so callers have no promise here about what
        // it holds.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
