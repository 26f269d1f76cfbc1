#include "xsaver/options.h"

#include "common/shown_value.h"

#include <vector>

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

bool ParseWindowId(const char* text, unsigned long& id)
{
    std::uint64_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* digits = text + 2;
        if (*digits == '\0')
            return false;
        // As in ParseDecimal, leading zeros are taken and the value is bounded.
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
            if (value > 0xFFFFFFFFu)
                return false;
        }
    } else if (!ParseDecimal(text, 0xFFFFFFFFu, value)) {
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
    std::vector<Option> table = CommonOptionTable(options);
    table.push_back(FlagOption("root", haveRoot));
    table.push_back(FlagOption("window", haveWindow));
    table.push_back(ValueOption("window-id", "-window-id needs a window id in decimal or 0x hex, not '{}'",
                                [&](const std::string& value) {
                                    if (!ParseWindowId(value.c_str(), options.windowId))
                                        return false;
                                    haveWindowId = true;
                                    return true;
                                }));
    table.push_back(ValueOption("display", [&options](const std::string& value, std::string&) {
        options.display = value;
        return true;
    }));
    if (!ParseOptions(argc, argv, table, kSaverOptionRules, error))
        return false;
    if (options.help || options.version)
        return true;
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
