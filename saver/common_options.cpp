/*
 * Turns command-line text into CommonOptions and refuses a value that is not valid as a whole.
 * OptionName strips the dashes, ParseCommonOption matches the name and fetches the value from the
 * next argument, and ParseDecimal holds numbers to that option's maximum. An option's field is set
 * only after its value has passed.
 */
#include "saver/common_options.h"

#include "common/shown_value.h"

namespace {

const long kMaxDelayUsecs = 10000000;
const int kMaxScale = 8;

}  // namespace

bool ParseDecimal(const char* text, std::uint64_t max, std::uint64_t& value)
{
    // Empty text would otherwise skip the loop and count as 0.
    if (*text == '\0')
        return false;
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Checked after each digit, so value is at most max before the next multiplication, which
        // cannot overflow for a max up to about 1.8e18.
        if (value > max)
            return false;
    }
    return true;
}

bool OptionName(const char* arg, std::string& name)
{
    if (arg[0] != '-')
        return false;
    const char* p = arg[1] == '-' ? arg + 2 : arg + 1;
    // Refuses "-", "--" and "---seed", while "-seed" and "--seed" both give "seed".
    if (*p == '\0' || *p == '-')
        return false;
    name = p;
    return true;
}

CommonOptionResult ParseCommonOption(const std::string& name, int argc, const char* const* argv,
                                     int& i, CommonOptions& options, std::string& error)
{
    if (name == "help" || name == "h") {
        options.help = true;
        return CommonOptionResult::Taken;
    }
    if (name == "version") {
        options.version = true;
        return CommonOptionResult::Taken;
    }
    // Comes before the check for a value, so that a saver's own option standing last is not
    // reported as lacking one.
    if (name != "delay" && name != "seed" && name != "frames" && name != "scale")
        return CommonOptionResult::NotCommon;
    if (i + 1 >= argc) {
        error = "option -" + name + " needs a value";
        return CommonOptionResult::Bad;
    }
    // Whatever follows is the value, even with a dash: "-seed -frames" fails on '-frames' as a
    // number.
    const char* value = argv[++i];
    std::uint64_t number = 0;
    if (name == "delay") {
        if (!ParseDecimal(value, kMaxDelayUsecs, number)) {
            error = "-delay needs microseconds from 0 to 10000000, not '" + ShownValue(value) + "'";
            return CommonOptionResult::Bad;
        }
        options.delayUsecs = static_cast<long>(number);
    } else if (name == "seed") {
        if (!ParseDecimal(value, 0xFFFFFFFFull, number)) {
            error = "-seed needs a number from 0 to 4294967295, not '" + ShownValue(value) + "'";
            return CommonOptionResult::Bad;
        }
        options.haveSeed = true;
        options.seed = static_cast<std::uint32_t>(number);
    } else if (name == "frames") {
        if (!ParseDecimal(value, 2147483647, number)) {
            error = "-frames needs a number from 0 to 2147483647, not '" + ShownValue(value) + "'";
            return CommonOptionResult::Bad;
        }
        options.frames = static_cast<long>(number);
    } else {
        if (std::string(value) == "auto") {
            // 0 stands for auto inside the program, which is why a typed 0 is refused below.
            options.scale = 0;
        } else if (ParseDecimal(value, kMaxScale, number) && number >= 1) {
            options.scale = static_cast<int>(number);
        } else {
            error = "-scale needs a whole number from 1 to 8 or auto, not '" + ShownValue(value) + "'";
            return CommonOptionResult::Bad;
        }
    }
    return CommonOptionResult::Taken;
}
