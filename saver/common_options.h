#pragma once
// The options that mean the same in every Linux saver (tovan on X11, tovan-wayland): the frame
// period, the seed, the frame count, the picture scale, help and version. Each saver's table of
// options is these and its own.
#include <cstdint>
#include <vector>

#include "saver/option_parser.h"

struct CommonOptions {
    long delayUsecs = 50000;     // the frame period
    bool haveSeed = false;
    std::uint32_t seed = 0;
    long frames = -1;            // frames to step before holding the picture; -1: no limit
    int scale = 0;               // each picture pixel as scale x scale screen pixels, 1 to 8; 0: auto
    bool help = false;
    bool version = false;        // -version: print "tovan VERSION" and end
};

// The entries of these options, filling `options`.
std::vector<Option> CommonOptionTable(CommonOptions& options);

// How the savers spell their options: one or two leading dashes, the value the next word.
const OptionRules kSaverOptionRules = {OptionSpelling::OneOrTwoDashes};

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
