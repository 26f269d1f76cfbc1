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
    PixelFormat format;
};

// Binds the presenter to a window of the given visual and depth. False with one line in `error`
// when the visual has no colour masks to convert to (it is not TrueColor).
bool OpenPresenter(Display* display, Window window, Visual* visual, int depth,
                   FramePresenter& presenter, std::string& error);

// Makes the XImage for a picture of this size, replacing any earlier one.
bool SizePresenter(FramePresenter& presenter, int width, int height, std::string& error);

// Converts the frame into the XImage and sends it, waiting until the server has taken it (so the
// next conversion cannot race the server reading the shared memory). Allocates nothing.
void PresentFrame(FramePresenter& presenter, const CDibImage& frame);

// The same for the damaged rectangles only (picture coordinates, clipped to the picture): each is
// converted into its place in the same XImage and put from there, all of them before one wait for
// the server, not a round trip each. When `damage` is GetFrameDamage() of g_frameImage, only the
// blocks of its rows that GetFrameDamageRow sets are converted, the rest of the XImage holding
// the last frame presented (so every tick's damage must be presented, or the whole frame).
// Allocates nothing.
void PresentDamage(FramePresenter& presenter, const CDibImage& frame, const FrameDamage& damage);

// Frees the image, the shared segment and the GC. Harmless on a presenter never opened.
void ClosePresenter(FramePresenter& presenter);
