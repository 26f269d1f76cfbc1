/*
 * Matches each word of the command line to a table entry, then either sets the entry's flag or
 * passes a value to its callback. The builder functions make those entries: they store the address
 * of the caller's flag or wrap an accept rule, so the results land in the caller's variables while
 * parsing runs. Reading goes left to right and stops at the first failure, and what earlier words
 * set stays set.
 */
#include "saver/option_parser.h"

#include <utility>

#include "common/shown_value.h"

namespace {

// The option `word` names, with its value when one is attached (--name=value); null when the
// word names none. False when the word is no option at all, but an argument.
bool FindOption(const std::string& word, OptionSpelling spelling, const std::vector<Option>& table,
                const Option*& found, std::string& value, bool& attached)
{
    found = nullptr;
    attached = false;
    if (word.size() < 2 || word[0] != '-')
        return false;
    std::string name;
    bool longName = true, letter = true;
    // Both match kinds stay on here, so -h and --h reach an entry by its letter as well as by its
    // name.
    if (spelling == OptionSpelling::OneOrTwoDashes) {
        name = word.substr(word[1] == '-' ? 2 : 1);
        // "--" and "---name" are not options here: nothing is spelt that way.
        if (name.empty() || name[0] == '-')
            return false;
    } else if (word[1] == '-') {
        name = word.substr(2);
        // Only the first '=' splits: --name=a=b gives the value "a=b", and --name= gives an empty
        // value that still counts as attached.
        const std::size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
            attached = true;
        }
        letter = false;
    } else {
        // The whole rest is the name, so letters are neither bundled nor joined to a value: -l5
        // matches no letter.
        name = word.substr(1);
        longName = false;
    }
    // The search doesn't stop at a match, so of two entries with the same name the later one wins.
    for (const Option& option : table)
        if ((longName && name == option.name) ||
            (letter && option.letter != 0 && name.size() == 1 && name[0] == option.letter))
            found = &option;
    return true;
}

}  // namespace

bool ParseDecimal(const char* text, std::uint64_t max, std::uint64_t& value)
{
    if (*text == '\0')
        return false;
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // With max 255, "25" then 5 passes, as 25 <= (255 - 5) / 10 = 25; then 6 fails, as 25 >
        // 24. Testing digit > max first keeps the unsigned max - digit from wrapping when max is
        // below 9.
        const std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
        // value * 10 + digit > max, asked without computing it: however long the text, the sum
        // never wraps round to a small value.
        if (digit > max || value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

std::string ValueMessage(const char* message, const std::string& value)
{
    std::string line = message;
    const std::size_t at = line.find("{}");
    if (at != std::string::npos)
        line.replace(at, 2, ShownValue(value));
    return line;
}

Option FlagOption(const char* name, bool& flag)
{
    Option option;
    option.name = name;
    option.flag = &flag;
    return option;
}

Option LastOption(const char* name, char letter, bool& flag)
{
    Option option = FlagOption(name, flag);
    option.letter = letter;
    option.last = true;
    return option;
}

Option ValueOption(const char* name, std::function<bool(const std::string& value, std::string& error)> take)
{
    Option option;
    option.name = name;
    option.take = std::move(take);
    return option;
}

Option ValueOption(const char* name, const char* bad, std::function<bool(const std::string& value)> accept)
{
    // The message is captured as a pointer, so its text must outlive the option.
    return ValueOption(name, [bad, accept = std::move(accept)](const std::string& value, std::string& error) {
        if (accept(value))
            return true;
        error = ValueMessage(bad, value);
        return false;
    });
}

bool ParseOptions(int argc, const char* const* argv, const std::vector<Option>& table,
                  const OptionRules& rules, std::string& error)
{
    const bool gnu = rules.spelling == OptionSpelling::Gnu;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const Option* option = nullptr;
        std::string value;
        bool attached = false;
        if (!FindOption(word, rules.spelling, table, option, value, attached)) {
            error = "unexpected argument '" + ShownValue(word) + "'" + rules.unexpectedHint;
            return false;
        }
        if (option == nullptr) {
            error = "unknown option '" + ShownValue(word) + "'";
            return false;
        }
        if (option->flag != nullptr) {
            *option->flag = true;
            if (option->last)
                return true;
            continue;
        }
        if (!attached) {
            // Under Gnu only a leading "--" marks the value as missing; "-5" is still taken as
            // one.
            if (i + 1 >= argc || (gnu && std::string(argv[i + 1]).compare(0, 2, "--") == 0)) {
                error = option->missing != nullptr ? std::string(option->missing)
                        : gnu ? std::string("--") + option->name + " needs a value"
                              : std::string("option -") + option->name + " needs a value";
                return false;
            }
            // Moving i on keeps the value from being read as an option in the next round.
            value = argv[++i];
        }
        if (!option->take(value, error))
            return false;
    }
    return true;
}
