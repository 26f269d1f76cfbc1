#pragma once
// The command line of a Linux program, read against a table of its options: each entry names an
// option and says what it takes (nothing, or a value and the rule for it) and where it goes. The
// messages are one line each and show the user's words through ShownValue.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How a program spells its options.
enum class OptionSpelling {
    // XScreenSaver's: -name and --name alike, the value always the next word (so "-delay -5" is a
    // delay of "-5", which the delay's own rule refuses by name).
    OneOrTwoDashes,
    // GNU's: --name, with its value after '=' or as the next word unless that starts with "--"
    // (then it is the next option and the value is missing); a letter as -l.
    Gnu,
};

struct Option {
    const char* name = nullptr;  // the long name, without dashes
    char letter = 0;   // a one-letter name as well, or 0
    // A flag: set when given; given an attached value (--help=x), it does not look at it. A flag
    // that ends the reading (help, version) is `last`: what follows it is not read.
    bool* flag = nullptr;
    bool last = false;
    // An option with a value: takes it, or puts one line in `error` and returns false.
    std::function<bool(const std::string& value, std::string& error)> take;
    // The line when the value is missing; null for the spelling's own ("option -NAME needs a
    // value", "--NAME needs a value").
    const char* missing = nullptr;

    Option WhenMissing(const char* line) const
    {
        Option option = *this;
        option.missing = line;
        return option;
    }
};

struct OptionRules {
    OptionSpelling spelling;
    const char* unexpectedHint = "";  // said after "unexpected argument 'WORD'"
};

// Reads argv[1] to argv[argc - 1] against `table`: true when every word was taken (or a `last`
// flag came), false with one line in `error` for the first word that was not.
bool ParseOptions(int argc, const char* const* argv, const std::vector<Option>& table,
                  const OptionRules& rules, std::string& error);

// `message` with "{}" replaced by the value as a message shows it (ShownValue).
std::string ValueMessage(const char* message, const std::string& value);

// Whole decimal number in [0, max], digits only: no sign, no spaces, no hex. Leading zeros are
// taken, however many: the value is bounded, not the count of its digits.
bool ParseDecimal(const char* text, std::uint64_t max, std::uint64_t& value);

Option FlagOption(const char* name, bool& flag);
Option LastOption(const char* name, char letter, bool& flag);

// A value that `accept` takes or refuses; refused, the line is `bad` with its "{}" the value.
Option ValueOption(const char* name, const char* bad, std::function<bool(const std::string& value)> accept);
// A value that `take` takes or refuses with a line of its own.
Option ValueOption(const char* name, std::function<bool(const std::string& value, std::string& error)> take);

// A whole decimal number from min to max into `target`, `given` set when one is; refused, the line
// is `bad` with its "{}" the value.
template <typename T>
Option NumberOption(const char* name, T& target, std::uint64_t min, std::uint64_t max, const char* bad,
                    bool* given = nullptr)
{
    return ValueOption(name, bad, [&target, min, max, given](const std::string& value) {
        std::uint64_t number = 0;
        if (!ParseDecimal(value.c_str(), max, number) || number < min)
            return false;
        target = static_cast<T>(number);
        if (given != nullptr)
            *given = true;
        return true;
    });
}
