#pragma once
// The command line of tovan, and the choice of the window to draw on.
#include <cstdint>
#include <string>

enum class TargetKind {
    Default,   // no window option given
    Root,      // -root
    OwnWindow, // -window
    WindowId,  // -window-id ID
};

struct SaverOptions {
    TargetKind target = TargetKind::Default;
    unsigned long windowId = 0;
    std::string display;         // -display NAME; empty means $DISPLAY
    long delayUsecs = 50000;     // the frame period
    bool haveSeed = false;
    std::uint32_t seed = 0;
    long frames = -1;            // frames to step before holding the picture; -1: no limit
    bool help = false;
    bool version = false;        // -version: print "tovan VERSION" and end
};

// Returns true with the options filled, or false with one line naming the problem in `error`.
// Every option takes one or two leading dashes. Of the window options the strongest given wins:
// -window-id (the last one), then -root, then -window.
bool ParseSaverOptions(int argc, const char* const* argv, SaverOptions& options, std::string& error);

// A window id in decimal or 0x hex, 0 to 0xFFFFFFFF, nothing else around it.
bool ParseWindowId(const char* text, unsigned long& id);

// Where to draw, once the options and the environment are known.
struct DrawTarget {
    bool ownWindow = false;  // create a top-level window of our own
    bool root = false;       // the root window of the default screen
    unsigned long windowId = 0;  // otherwise: this existing window
};

// XScreenSaver names the window it wants drawn on in XSCREENSAVER_WINDOW (`environmentWindow`,
// null when unset). -root and the default follow it; -window and -window-id do not. Returns false
// with one line in `error` when the variable is set but holds no window id.
bool ChooseDrawTarget(const SaverOptions& options, const char* environmentWindow, DrawTarget& target,
                      std::string& error);

extern const char* const kSaverUsage;
