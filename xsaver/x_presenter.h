#pragma once
// Puts g_frameImage on a window: converted into an XImage of the window's visual, then sent with
// MIT-SHM (XShmPutImage) where the server offers it and the memory can be shared, else with
// XPutImage.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <string>

#include "convert/pixel_format.h"
#include "spiral/frame_damage.h"

class CDibImage;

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
};

// Binds the presenter to a window of the given visual and depth. False with one line in `error`
// when the visual has no colour masks to convert to (it is not TrueColor).
bool OpenPresenter(Display* display, Window window, Visual* visual, int depth,
                   FramePresenter& presenter, std::string& error);

// Makes the XImage for a picture of this size, replacing any earlier one.
bool SizePresenter(FramePresenter& presenter, int width, int height, std::string& error);

// Converts the frame into the XImage and sends it. The last put from shared memory asks for
// MIT-SHM's completion event, and the next conversion (or the image's end) first waits for it, so
// that it cannot race the server reading the memory; by then, a tick later, the event is
// normally in already and nothing waits. Allocates nothing.
void PresentFrame(FramePresenter& presenter, const CDibImage& frame);

// The same for the damaged rectangles only (picture coordinates, clipped to the picture): each is
// converted into its place in the same XImage and put from there, with one completion for them
// all, not a round trip each. When `damage` is GetFrameDamage() of g_frameImage, only the
// blocks of its rows that GetFrameDamageRow sets are converted, the rest of the XImage holding
// the last frame presented (so every tick's damage must be presented, or the whole frame).
// Allocates nothing.
void PresentDamage(FramePresenter& presenter, const CDibImage& frame, const FrameDamage& damage);

// Takes the presenter's completion event out of the main loop's way: true when `event` was it.
bool HandlePresenterEvent(FramePresenter& presenter, const XEvent& event);

// Frees the image, the shared segment and the GC. Harmless on a presenter never opened.
void ClosePresenter(FramePresenter& presenter);
