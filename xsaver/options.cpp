/*
 * Turns the command line into options, then the options and the XSCREENSAVER_WINDOW text into one
 * drawing target. ParseSaverOptions ranks the target options only after the whole line is read,
 * and ChooseDrawTarget looks at the environment only when neither -window nor -window-id decided
 * the matter. Window ids from both sources go through ParseWindowId, and a bad one returns false
 * with a message in error.
 */
#include "xsaver/options.h"

#include "common/shown_value.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* const kSaverUsage =
    "usage: tovan [-root | -window | -window-id ID] [-delay USECS] [-seed N] [-frames N]\n"
    "             [-scale N|auto] [-display NAME] [-help] [-version]\n"
    "Spiral arms of fading triangles, as an XScreenSaver program or in a window of its own.\n"
    "  -root          draw on the root window (or on the window XSCREENSAVER_WINDOW names)\n"
    "  -window        draw in a window of its own, titled \"Screen Saver\" (the default, unless\n"
    "                 XSCREENSAVER_WINDOW is set); q, Q or Escape closes it\n"
    "  -window-id ID  draw into an existing window, ID in decimal or 0x hex\n"
    "  -display NAME  the X display to use (default: $DISPLAY)\n"
    TOVAN_COMMON_OPTIONS_USAGE
    "-window-id wins over -root, and -root over -window, in any order.\n"
    "Options take one or two leading dashes.\n";

// Takes 0x with one to eight hex digits, or a decimal number up to 0xFFFFFFFF, so both forms stay
// within 32 bits. id is written only on success.
bool ParseWindowId(const char* text, unsigned long& id)
{
    std::uint64_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* digits = text + 2;
        // The length limit keeps value from outgrowing 32 bits; leading zeros count towards it, so
        // 0x000000001 is refused.
        if (*digits == '\0' || std::strlen(digits) > 8)
            return false;
        for (const char* p = digits; *p != '\0'; ++p) {
            int d;
            if (*p >= '0' && *p <= '9')
                d = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                d = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                d = *p - 'A' + 10;
            else
                return false;
            // For 0x2a, value goes from 2 to 2 * 16 + 10 = 42.
            value = value * 16 + static_cast<std::uint64_t>(d);
        }
    } else if (!ParseDecimal(text, 0xFFFFFFFFull, value)) {
        return false;
    }
    id = static_cast<unsigned long>(value);
    return true;
}

bool ParseSaverOptions(int argc, const char* const* argv, SaverOptions& options, std::string& error)
{
    options = SaverOptions();
    // Like XScreenSaver's own programs: -window-id wins over -root, and -root over -window,
    // whatever their order (the settings dialog starts its preview as "-root -window-id ID").
    bool haveRoot = false, haveWindow = false, haveWindowId = false;
    // i comes by reference, so stepping it past an option's value is seen by the caller, which
    // then does not read that value as an option.
    const bool parsed = ParseCommandLine(argc, argv, options, error, [&](const std::string& name, int& i) {
        if (name == "root" || name == "window") {
            (name == "root" ? haveRoot : haveWindow) = true;
            return true;
        }
        if (name != "window-id" && name != "display") {
            error = "unknown option '" + ShownValue(argv[i]) + "'";
            return false;
        }
        // Checked before i moves, so argv[++i] stays inside the arguments. The next word is taken
        // whatever it looks like: "-display -root" names a display "-root".
        if (i + 1 >= argc) {
            error = "option -" + name + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (name == "display") {
            options.display = value;
            return true;
        }
        if (!ParseWindowId(value, options.windowId)) {
            error = "-window-id needs a window id in decimal or 0x hex, not '" + ShownValue(value) + "'";
            return false;
        }
        haveWindowId = true;
        return true;
    });
    if (!parsed || options.help || options.version)
        return parsed;
    // With none of the three given, target keeps its initial value, which lets ChooseDrawTarget
    // tell an explicit -window, which ignores the environment, from the default.
    if (haveWindowId)
        options.target = TargetKind::WindowId;
    else if (haveRoot)
        options.target = TargetKind::Root;
    else if (haveWindow)
        options.target = TargetKind::OwnWindow;
    return true;
}

bool ChooseDrawTarget(const SaverOptions& options, const char* environmentWindow, DrawTarget& target,
                      std::string& error)
{
    target = DrawTarget();
    switch (options.target) {
    case TargetKind::OwnWindow:
        target.ownWindow = true;
        return true;
    case TargetKind::WindowId:
        target.windowId = options.windowId;
        return true;
    case TargetKind::Root:
    case TargetKind::Default:
        break;
    }
    // Root and Default both come here, so a window named by the environment beats even -root. An
    // empty variable counts as unset, but a malformed one is an error, with no fallback to another
    // target.
    if (environmentWindow != nullptr && *environmentWindow != '\0') {
        // The daemon writes the id in hex, but some lockers write decimal; take either.
        if (!ParseWindowId(environmentWindow, target.windowId)) {
            error = "XSCREENSAVER_WINDOW is not a window id: '" + ShownValue(environmentWindow) + "'";
            return false;
        }
        return true;
    }
    if (options.target == TargetKind::Root)
        target.root = true;
    else
        target.ownWindow = true;
    return true;
}
