/*
 * Splits the command line at the first "--": the shared option parser handles the part before it,
 * and the part after becomes the saver's command, or the default saver if there is no "--".
 */
#include "idle/idle_options.h"

#include <cstring>

#include "saver/option_parser.h"

// The range given here is repeated in the option table and its error message; change all three
// together.
const char* const kIdleUsage =
    "usage: tovan-gnome-idle [-timeout SECONDS] [-help] [-version] [-- SAVER [ARGUMENTS...]]\n"
    "Starts the saver each time a GNOME session has been idle for SECONDS (mutter's idle\n"
    "monitor tells when), unless the one it started is still running.\n"
    "  -timeout SECONDS  idle time before the saver, 1 to 86400 (default 300)\n"
    "  -help             show this text\n"
    "  -version          show the version\n"
    "  -- SAVER ...      the saver's command line (default: the tovan-wayland beside this\n"
    "                    program)\n"
    "Options take one or two leading dashes.\n";

bool ParseIdleOptions(int argc, const char* const* argv, const std::string& defaultSaver,
                      IdleOptions& options, std::string& error)
{
    options = IdleOptions();
    // The first "--" ends this program's options; what follows is the saver's, options of this
    // program's names too.
    int end = 1;
    // For "prog -timeout 60 -- saver -help", end is 3: the parser sees the first three entries,
    // and the saver gets "saver -help".
    while (end < argc && std::strcmp(argv[end], "--") != 0)
        ++end;
    const char* const kTimeout = "-timeout takes a number of seconds from 1 to 86400";
    const std::vector<Option> table = {
        NumberOption("timeout", options.timeoutSeconds, 1, 86400, kTimeout).WhenMissing(kTimeout),
        LastOption("help", 'h', options.help),
        LastOption("version", 0, options.version),
    };
    const OptionRules rules = {OptionSpelling::OneOrTwoDashes, " (the saver's command line goes after '--')"};
    if (!ParseOptions(end, argv, table, rules, error))
        return false;
    // Returns before the saver is looked at, so "-help --" succeeds with options.saver left empty.
    if (options.help || options.version)
        return true;
    if (end == argc) {
        options.saver = {defaultSaver};
        return true;
    }
    options.saver.assign(argv + end + 1, argv + argc);
    // A trailing "--" makes the copied range empty, which is an error rather than a request for
    // the default.
    if (options.saver.empty()) {
        error = "no saver after '--'";
        return false;
    }
    return true;
}
