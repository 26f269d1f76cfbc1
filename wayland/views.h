#pragma once
// The saver's surfaces: one full screen on each output, or the -window window, each with the
// wl_shm buffers it draws into and shows (present), placed on its rectangle of the picture.
#include <memory>
#include <vector>

#include "wayland/picture_layout.h"
#include "wayland/shm_buffer.h"

struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wl_output;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct WaylandSaver;
struct SaverOutput;

// Buffers a surface may have in flight: as many as the compositor keeps busy, up to this.
const int kMaxBuffersPerView = 4;

// One surface: full screen on one output, or the -window window.
struct SaverView {
    WaylandSaver* saver = nullptr;
    SaverOutput* output = nullptr;  // full screen on it; null for the window
    wl_surface* surface = nullptr;
    // Full screen: a transparent pixel above the picture, so that the view is never one lone
    // surface (MakeClearPixel).
    wl_surface* clearSurface = nullptr;
    wl_subsurface* clearSubsurface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    int pendingWidth = 0, pendingHeight = 0;  // the last xdg_toplevel.configure's size (logical)
    int width = 0, height = 0;                // the window's size, once configured
    OutputPlacement placement;                // its device pixels of the picture
    wp_viewport* viewport = nullptr;          // made for a fractional scale
    std::vector<wl_output*> entered;          // the outputs it is on (wl_surface.enter)
    wl_callback* frameCallback = nullptr;     // asked for; the compositor has not yet said done
    bool stale = true;                        // the picture has changed since it was shown
    ShmBuffer buffers[kMaxBuffersPerView];
    int bufferCount = 0;
    int shownBuffer = -1;  // the buffer last attached, while what it holds is known; -1: none
};

// A 1x1 transparent buffer. sway 1.7 scans a full-screen view that is one lone wl_shm surface out
// directly where the output can take it (headless and nested outputs), and when it composes the
// output again (for a screenshot, or once the view changes) it repaints only the new damage over a
// buffer older than the scan-out: the output shows the compositor's grey, or older frames, while
// the view is full screen and visible on it. A second surface is never scanned out. Null when it
// cannot be made; the views then go without it.
wl_buffer* MakeClearPixel(wl_shm* shm);

// A surface full screen on `output`, or the window (null), with its first commit made.
std::unique_ptr<SaverView> MakeView(WaylandSaver& saver, SaverOutput* output);

void DestroyView(std::unique_ptr<SaverView>& view);

// The view's device pixels of the picture and how they meet the output; its buffers are made anew
// when their size changes, and brought up to date whole when only what they show does.
void PlaceView(SaverView& view, const OutputPlacement& placement);

// Nothing that the view's buffers or its surface hold is known: each buffer's next draw is
// whole, and so is the damage of the next frame shown.
void ForgetPictures(SaverView& view);

// Shows the last frame on each view the compositor wants a frame from, in a free buffer; every
// such view's buffer drawn in one walk of the picture's rows. With `staleOnly`, only the views
// whose picture changed since they were shown. A view that has no frame wanted or no free
// buffer stays stale and is shown once both are so.
void PresentViews(WaylandSaver& saver, bool staleOnly);
