#include "xsaver/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* const kSaverUsage =
    "usage: tovan [-root | -window | -window-id ID] [-delay USECS] [-seed N] [-frames N]\n"
    "             [-display NAME] [-help] [-version]\n"
    "Spiral arms of fading triangles, as an XScreenSaver program or in a window of its own.\n"
    "  -root          draw on the root window (or on the window XSCREENSAVER_WINDOW names)\n"
    "  -window        draw in a window of its own, titled \"Screen Saver\" (the default, unless\n"
    "                 XSCREENSAVER_WINDOW is set); q, Q or Escape closes it\n"
    "  -window-id ID  draw into an existing window, ID in decimal or 0x hex\n"
    "  -delay USECS   microseconds from one frame to the next, 0 to 10000000 (default 50000)\n"
    "  -seed N        random seed, 0 to 4294967295 (default: a fresh one at each start)\n"
    "  -frames N      step N frames, then keep showing the last one\n"
    "  -display NAME  the X display to use (default: $DISPLAY)\n"
    "  -help          show this text\n"
    "  -version       show the version\n"
    "-window-id wins over -root, and -root over -window, in any order.\n"
    "Options take one or two leading dashes.\n";

namespace {

const long kMaxDelayUsecs = 10000000;

// Whole decimal number in [0, max], digits only: no sign, no spaces, no hex.
bool ParseDecimal(const char* text, std::uint64_t max, std::uint64_t& value)
{
    if (*text == '\0')
        return false;
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        if (value > max)
            return false;
    }
    return true;
}

// "-name" and "--name" are the same option; anything else is not an option at all.
bool OptionName(const char* arg, std::string& name)
{
    if (arg[0] != '-')
        return false;
    const char* p = arg[1] == '-' ? arg + 2 : arg + 1;
    if (*p == '\0' || *p == '-')
        return false;
    name = p;
    return true;
}

}  // namespace

bool ParseWindowId(const char* text, unsigned long& id)
{
    std::uint64_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* digits = text + 2;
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
    for (int i = 1; i < argc; ++i) {
        std::string name;
        if (!OptionName(argv[i], name)) {
            error = "unexpected argument '" + std::string(argv[i]) + "'";
            return false;
        }
        if (name == "help" || name == "h") {
            options.help = true;
            return true;
        }
        if (name == "version") {
            options.version = true;
            return true;
        }
        if (name == "root" || name == "window") {
            (name == "root" ? haveRoot : haveWindow) = true;
            continue;
        }
        const bool takesValue = name == "window-id" || name == "delay" || name == "seed" ||
                                name == "frames" || name == "display";
        if (!takesValue) {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = "option -" + name + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        std::uint64_t number = 0;
        if (name == "window-id") {
            if (!ParseWindowId(value, options.windowId)) {
                error = "-window-id needs a window id in decimal or 0x hex, not '" +
                        std::string(value) + "'";
                return false;
            }
            haveWindowId = true;
        } else if (name == "delay") {
            if (!ParseDecimal(value, kMaxDelayUsecs, number)) {
                error = "-delay needs microseconds from 0 to 10000000, not '" + std::string(value) + "'";
                return false;
            }
            options.delayUsecs = static_cast<long>(number);
        } else if (name == "seed") {
            if (!ParseDecimal(value, 0xFFFFFFFFull, number)) {
                error = "-seed needs a number from 0 to 4294967295, not '" + std::string(value) + "'";
                return false;
            }
            options.haveSeed = true;
            options.seed = static_cast<std::uint32_t>(number);
        } else if (name == "frames") {
            if (!ParseDecimal(value, 2147483647, number)) {
                error = "-frames needs a number from 0 to 2147483647, not '" + std::string(value) + "'";
                return false;
            }
            options.frames = static_cast<long>(number);
        } else {
            options.display = value;
        }
    }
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
    if (environmentWindow != nullptr && *environmentWindow != '\0') {
        // The daemon writes the id in hex, but some lockers write decimal; take either.
        if (!ParseWindowId(environmentWindow, target.windowId)) {
            error = "XSCREENSAVER_WINDOW is not a window id: '" + std::string(environmentWindow) + "'";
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
