#pragma once
// The saver in the shape of an XScreenSaver program: init (open the display, pick the window,
// make the picture), draw (one timer tick), reshape (a new window size), free; main() runs the
// loop around them.
#include <X11/Xlib.h>

#include "xsaver/options.h"
#include "xsaver/root_cover.h"
#include "xsaver/x_presenter.h"

struct Saver {
    Display* display = nullptr;
    Window window = 0;
    bool ownWindow = false;   // we created it, so we may take input on it
    bool rootWindow = false;  // the root: its size follows RandR
    Colormap colormap = 0;    // ours, when our window needed a visual other than the default
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    bool haveRandr = false;
    int randrEventBase = 0;
    FramePresenter presenter;
    // What the presenter's image holds (the mask of its last draw), and the damage of a draw.
    DrawnMemory memory;
    FrameDamage damage;
    int scale = 1;            // the picture scale: -scale, or the desktop's for auto
    long framesLeft = -1;     // frames still to step; -1: no limit
    int exitStatus = 0;       // when HandleSaverEvent says to end
    // Whether anyone can see the window: it is mapped and not fully covered (VisibilityNotify).
    // Unseen, the saver steps and draws nothing and its loop sleeps on the connection alone.
    bool mapped = true;
    bool obscured = false;
    RootCover cover;          // on the root, which VisibilityNotify never calls obscured
};

// Opens the display, picks the window and makes the first (black) picture at its size. Returns 0,
// or the exit status after printing one line: 1 for a display that cannot be opened or a window
// that cannot be drawn on.
int InitSaver(const SaverOptions& options, const char* environmentWindow, Saver& saver);

// One timer tick: steps the animation (unless the frame count is used up), draws what changed
// straight into the shared image (the row renderer) and sends just that.
void DrawSaver(Saver& saver);

// The window now has this size: the picture is made anew at it, divided by the scale (at most
// MAX_PICTURE_EXTENT on a side; the rest of a larger window stays black), and the animation goes
// on.
// Returns false after printing one line when there is no memory for it.
bool ReshapeSaver(Saver& saver, int width, int height);

// A new start in the same window, as SIGUSR1 asks: the animation from its beginning with the seed
// of StartSeed, the frame count of -frames anew, and the whole picture on the next tick. Returns
// false after printing one line when there is no memory for it.
bool ResetSaver(Saver& saver, const SaverOptions& options);

// Handles one event. Returns false when the saver should end, with the status in exitStatus.
bool HandleSaverEvent(Saver& saver, XEvent& event);

// Whether the animation still steps, so the loop needs its timer: frames are left, and the window
// can be seen.
inline bool SaverAnimates(const Saver& saver)
{
    return saver.framesLeft != 0 && saver.mapped && !saver.obscured;
}

// Releases the picture, our window and the display. Harmless after a failed init.
void FreeSaver(Saver& saver);
