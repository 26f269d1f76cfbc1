#pragma once
// The saver as a Wayland client: init (connect, bind the globals, make a full-screen surface on
// every output or one window), the loop (the 50 ms ticks, the compositor's events, input),
// free. One picture spans the outputs' layout; each output's surface shows its rectangle of it.
#include <cstdint>
#include <memory>
#include <vector>

#include "image/block_mask.h"
#include "wayland/options.h"
#include "wayland/picture_layout.h"
#include "wayland/pointer_rule.h"
#include "wayland/shm_buffer.h"

struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xdg_surface;
struct xkb_context;
struct xkb_state;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_viewport;
struct wp_viewporter;
struct WaylandSaver;
struct SaverOutput;

// Buffers a surface may have in flight: as many as the compositor keeps busy, up to this.
const int kMaxBuffersPerView = 4;

// One surface: full screen on one output, or the -window window.
struct SaverView {
    WaylandSaver* saver = nullptr;
    SaverOutput* output = nullptr;  // full screen on it; null for the window
    wl_surface* surface = nullptr;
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

struct SaverOutput {
    WaylandSaver* saver = nullptr;
    std::uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    OutputGeometry geometry;
    OutputGeometry pending;  // as it comes in, until xdg_output.done or wl_output.done
    int modeWidth = 0, modeHeight = 0;  // the current mode: its device pixels
    bool known = false;      // the geometry came whole at least once
    std::unique_ptr<SaverView> view;
};

struct WaylandSaver {
    WaylandOptions options;
    int guardFd = -1;  // the display's lock, held while full screen (display_guard.h)
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    xkb_context* xkbContext = nullptr;  // -window: the keymap, to tell q, Q and Escape
    xkb_state* xkbState = nullptr;
    bool globalsBound = false;  // the first roundtrip bound what the surfaces need
    bool haveXrgb = false;
    std::vector<std::unique_ptr<SaverOutput>> outputs;
    std::unique_ptr<SaverView> window;  // -window
    SaverView* pointerView = nullptr;   // the surface the pointer is over
    PointerRule pointerRule;
    PictureLayout layout;
    CBlockMask drawn;            // the row renderer's mask of the draw under way
    bool started = false;        // the animation has its first picture
    bool layoutChanged = false;  // outputs came, went or changed: lay the picture out again
    long framesLeft = -1;
    bool running = true;
    int exitStatus = 0;
};

// Connects and makes the surfaces. Returns 0, or 1 after printing one line.
int InitWaylandSaver(const WaylandOptions& options, WaylandSaver& saver);

// Runs until input, a close, a stop signal or a fault ends it; returns the exit status (1 after
// printing one line for a fault).
int RunWaylandSaver(WaylandSaver& saver);

// Releases everything. Harmless after a failed init.
void FreeWaylandSaver(WaylandSaver& saver);
