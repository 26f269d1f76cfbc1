/*
 * Turns the argument list into an IdleOptions in one left-to-right pass, which ends at the first
 * error, at a help or version request, or at "--", whose remainder becomes the saver's command
 * line. The default saver is filled in last, only if none was given.
 */
#include "idle/idle_options.h"

#include <cstdint>

#include "saver/common_options.h"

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            // When "--" is the last argument both ends of this range are argv + argc, so the list
            // comes out empty.
            options.saver.assign(argv + i + 1, argv + argc);
            if (options.saver.empty()) {
                error = "no saver after '--'";
                return false;
            }
            break;
        }
        std::string name;
        if (!OptionName(argv[i], name)) {
            error = "unexpected argument '" + arg + "' (the saver's command line goes after '--')";
            return false;
        }
        if (name == "help" || name == "h") {
            // Later arguments go unchecked and saver stays empty, so main tests help and version
            // before it uses the saver.
            options.help = true;
            return true;
        }
        if (name == "version") {
            options.version = true;
            return true;
        }
        if (name != "timeout") {
            error = "unknown option '" + arg + "'";
            return false;
        }
        std::uint64_t seconds = 0;
        // The bound on i is tested first, so argv[i + 1] is an argument. The limit keeps main's
        // conversion to milliseconds at 86400000 or less, within 32 bits.
        if (i + 1 >= argc || !ParseDecimal(argv[i + 1], 86400, seconds) || seconds == 0) {
            error = "-timeout takes a number of seconds from 1 to 86400";
            return false;
        }
        options.timeoutSeconds = static_cast<unsigned>(seconds);
        // Steps over the value, which the loop would otherwise take for an option.
        ++i;
    }
    if (options.saver.empty())
        options.saver = {defaultSaver};
    return true;
}
