#pragma once
// Puts the picture on a window: the row renderer draws it into an XImage of the window's visual,
// which is sent with MIT-SHM (XShmPutImage) where the server offers it and the memory can be
// shared, else with XPutImage.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <string>

#include "convert/pixel_format.h"
#include "image/frame.h"

struct FramePresenter {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    bool shmOffered = false;   // the server has MIT-SHM and it has not failed us yet
    XImage* image = nullptr;
    bool imageShared = false;  // image->data is the shared segment below
    XShmSegmentInfo segment = {};
    int completionType = -1;      // the event type of MIT-SHM's completion of a put
    bool serverReading = false;   // a put from the shared image may still be in the server's hands
    PixelFormat format;
    int scale = 1;                // each picture pixel as scale x scale pixels of the image
    CPixelFormatTarget target;    // the XImage's memory, for the row renderer
};

// Binds the presenter to a window of the given visual and depth. False with one line in `error`
// when the visual has no colour masks to convert to (it is not TrueColor).
bool OpenPresenter(Display* display, Window window, Visual* visual, int depth,
                   FramePresenter& presenter, std::string& error);

// Makes the XImage of this size (the window's pixels) for a picture at `scale` (1 to
// MAX_PICTURE_SCALE), which is then ScaledExtent(width, scale) x ScaledExtent(height, scale)
// with each of its pixels a scale x scale block, the last ones cut at the edges; replaces any
// earlier image.
bool SizePresenter(FramePresenter& presenter, int width, int height, int scale, std::string& error);

// Puts the damage's rectangles (picture rectangles: the damage between the image's last two
// draws, image/frame.h), times the scale and clipped to the image, from the XImage, which the row
// renderer drew (PresenterRowTarget). The last put from shared memory asks for MIT-SHM's
// completion event, and the next draw (or the image's end) first waits for it, so that it cannot
// race the server reading the memory; by then, a tick later, the event is normally in already and
// nothing waits. One completion for them all, not a round trip each. Allocates nothing.
void PresentDamage(FramePresenter& presenter, const FrameDamage& damage);

// The XImage's memory as the row renderer's target (image/row_target.h), in the window's layout
// at the presenter's scale, once the server has read the last puts from it (so a draw cannot
// race the server). Its memory is new after each SizePresenter; writes nothing without an image.
CRowTarget& PresenterRowTarget(FramePresenter& presenter);

// Sends the XImage as it stands, whole: the window's own repaint (Expose) and the return from
// being unseen, for a saver whose frames are drawn into the XImage (PresenterRowTarget).
void PresentImage(FramePresenter& presenter);

// Takes the presenter's completion event out of the main loop's way: true when `event` was it.
bool HandlePresenterEvent(FramePresenter& presenter, const XEvent& event);

// Frees the image, the shared segment and the GC. Harmless on a presenter never opened.
void ClosePresenter(FramePresenter& presenter);
