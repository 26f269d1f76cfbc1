#pragma once
// The saver as a Wayland client: init (connect, bind the globals, make a full-screen surface on
// every output or one window), the loop (the 50 ms ticks, the compositor's events), free. One
// picture spans the outputs' layout (outputs.h); each output's surface shows its rectangle of it
// (views.h); the seat's input ends it (input.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/block_mask.h"
#include "wayland/options.h"
#include "wayland/outputs.h"
#include "wayland/picture_layout.h"
#include "wayland/pointer_rule.h"
#include "wayland/views.h"

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct xkb_context;
struct xkb_state;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct wp_viewporter;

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
    wl_subcompositor* subcompositor = nullptr;
    wl_buffer* clearPixel = nullptr;  // MakeClearPixel's, shared by the full-screen views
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

// f(view) for the window and for each output's view.
template <typename F>
void ForEachView(WaylandSaver& saver, F f)
{
    if (saver.window)
        f(*saver.window);
    for (auto& output : saver.outputs)
        if (output->view)
            f(*output->view);
}

// Connects and makes the surfaces. Returns 0, or 1 after printing one line.
int InitWaylandSaver(const WaylandOptions& options, WaylandSaver& saver);

// Runs until input, a close, a stop signal or a fault ends it; returns the exit status (1 after
// printing one line for a fault).
int RunWaylandSaver(WaylandSaver& saver);

// Releases everything. Harmless after a failed init.
void FreeWaylandSaver(WaylandSaver& saver);

// Ends the run with status 1 after one line (the first fault's; later ones say nothing).
void StopSaver(WaylandSaver& saver, const std::string& message);
