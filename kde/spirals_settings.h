#pragma once
// The wallpaper's settings (contents/config/main.xml) as the savers' own options: each value is
// read as the same option of their command line is, so that "Delay", "Seed", "Frames" and "Scale"
// mean and allow just what -delay, -seed, -frames and -scale do. The greeter hands over whatever
// the user's kscreenlockerrc holds, so a value that is empty (not set) keeps the default and one
// that is not allowed keeps it too, with the line that says why: nothing the file holds stops the
// lock screen from showing.
#include <string>
#include <vector>

#include "saver/common_options.h"

struct SpiralsSettingValues {
    std::string delay, seed, frames, scale;
};

// The options the values give; `problems` gets one line for each value that was not allowed.
CommonOptions ReadSpiralsSettings(const SpiralsSettingValues& values,
                                  std::vector<std::string>& problems);
