#pragma once
// The command line of tovan-wayland: the options every Linux saver shares, and -window.
#include <string>

#include "saver/common_options.h"

struct WaylandOptions : CommonOptions {
    bool window = false;  // -window: one ordinary window instead of every output full screen
};

// Returns true with the options filled, or false with one line naming the problem in `error`.
// Every option takes one or two leading dashes.
bool ParseWaylandOptions(int argc, const char* const* argv, WaylandOptions& options,
                         std::string& error);

extern const char* const kWaylandUsage;
