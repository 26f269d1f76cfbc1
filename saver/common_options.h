#pragma once
// The options that mean the same in every Linux saver (tovan on X11, tovan-wayland): the frame
// period, the seed, the frame count, the picture scale, help and version. Each saver parses its own
// options around these.
#include <cstdint>
#include <string>

#include "common/shown_value.h"

struct CommonOptions {
    long delayUsecs = 50000;     // the frame period
    bool haveSeed = false;
    std::uint32_t seed = 0;
    long frames = -1;            // frames to step before holding the picture; -1: no limit
    int scale = 0;               // each picture pixel as scale x scale screen pixels, 1 to 8; 0: auto
    bool help = false;
    bool version = false;        // -version: print "tovan VERSION" and end
};

// "-name" and "--name" are the same option: true with `name` set to what follows the dashes,
// false for anything that is not an option at all.
bool OptionName(const char* arg, std::string& name);

// Whole decimal number in [0, max], digits only: no sign, no spaces, no hex.
bool ParseDecimal(const char* text, std::uint64_t max, std::uint64_t& value);

enum class CommonOptionResult {
    NotCommon,  // not one of these: the saver's own, or unknown
    Taken,      // parsed into `options`; `i` is past its value
    Bad,        // one line in `error`
};

// Parses the option `name` at argv[i] (its value, if it takes one, is argv[i + 1]).
CommonOptionResult ParseCommonOption(const std::string& name, int argc, const char* const* argv,
                                     int& i, CommonOptions& options, std::string& error);

// The command line of a saver, walked once: each option is one of these or is handed to
// `own(name, i)`, the saver's own parser, which takes it (moving i past its value) and returns true,
// or returns false with one line in `error`. Stops, true, at -help or -version.
template <typename Own>
bool ParseCommandLine(int argc, const char* const* argv, CommonOptions& options, std::string& error,
                      Own&& own)
{
    for (int i = 1; i < argc; ++i) {
        std::string name;
        if (!OptionName(argv[i], name)) {
            error = "unexpected argument '" + ShownValue(argv[i]) + "'";
            return false;
        }
        switch (ParseCommonOption(name, argc, argv, i, options, error)) {
        case CommonOptionResult::Taken:
            if (options.help || options.version)
                return true;
            continue;
        case CommonOptionResult::Bad:
            return false;
        case CommonOptionResult::NotCommon:
            break;
        }
        if (!own(name, i))
            return false;
    }
    return true;
}

// The usage lines of these options, for each saver's -help: a literal, so that each usage text is
// one constant.
#define TOVAN_COMMON_OPTIONS_USAGE                                                                \
    "  -delay USECS   microseconds from one frame to the next, 0 to 10000000 (default 50000)\n"    \
    "  -seed N        random seed, 0 to 4294967295 (default: a fresh one each run)\n"             \
    "  -frames N      step N frames, then keep showing the last one\n"                            \
    "  -scale N|auto  show each picture pixel as N x N screen pixels, 1 to 8 (default: auto,\n"   \
    "                 the desktop's own scale)\n"                                                \
    "  -help          show this text\n"                                                           \
    "  -version       show the version\n"
