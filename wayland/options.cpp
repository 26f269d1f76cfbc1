/*
 * Adds -window to the option table the savers share and leaves the parsing to ParseOptions; the
 * shared options' help is joined into the usage text at compile time.
 */
#include "wayland/options.h"

#include <vector>

const char* const kWaylandUsage =
    "usage: tovan-wayland [-window] [-delay USECS] [-seed N] [-frames N] [-scale N|auto]\n"
    "                     [-help] [-version]\n"
    "Spiral arms of fading triangles, full screen on every output of a Wayland desktop, or in a\n"
    "window of its own. A key, a button or a clear movement of the pointer ends it.\n"
    "  -window        draw in one window of its own, titled \"Screen Saver\"; q, Q or Escape\n"
    "                 (or closing it) ends it\n"
    TOVAN_COMMON_OPTIONS_USAGE
    "Options take one or two leading dashes.\n";

bool ParseWaylandOptions(int argc, const char* const* argv, WaylandOptions& options,
                         std::string& error)
{
    // Back to the defaults first, so that an option not given keeps nothing from an earlier use of
    // `options`.
    options = WaylandOptions();
    std::vector<Option> table = CommonOptionTable(options);
    table.push_back(FlagOption("window", options.window));
    return ParseOptions(argc, argv, table, kSaverOptionRules, error);
}
