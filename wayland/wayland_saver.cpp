#include "wayland/wayland_saver.h"

#include "common/shown_value.h"

#include <errno.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wayland/display_guard.h"
#include "saver/connection_wait.h"
#include "saver/frame_clock.h"
#include "saver/fresh_seed.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

const char kTitle[] = "Screen Saver";
const int kWindowWidth = 640;
const int kWindowHeight = 480;
// wl_keyboard's key codes are evdev's; xkb's are 8 more.
const std::uint32_t kXkbKeycodeOffset = 8;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tovan-wayland: %s\n", message.c_str());
    return 1;
}

// Ends the run with status 1 after one line.
void Stop(WaylandSaver& saver, const std::string& message)
{
    if (!saver.running)
        return;
    saver.exitStatus = Fail(message);
    saver.running = false;
}

void End(WaylandSaver& saver)
{
    saver.running = false;
}

// --- the surfaces ---------------------------------------------------------------------------

void DestroyBuffers(SaverView& view)
{
    for (int i = 0; i < view.bufferCount; ++i)
        DestroyShmBuffer(view.buffers[i]);
    view.bufferCount = 0;
    view.shownBuffer = -1;
}

// Nothing that the view's buffers or its surface hold is known: each buffer's next draw is
// whole, and so is the damage of the next frame shown.
void ForgetPictures(SaverView& view)
{
    for (int i = 0; i < view.bufferCount; ++i)
        view.buffers[i].known = false;
    view.shownBuffer = -1;
}

void DestroyView(std::unique_ptr<SaverView>& view)
{
    if (!view)
        return;
    WaylandSaver& saver = *view->saver;
    if (saver.pointerView == view.get())
        saver.pointerView = nullptr;
    DestroyBuffers(*view);
    if (view->frameCallback != nullptr)
        wl_callback_destroy(view->frameCallback);
    if (view->viewport != nullptr)
        wp_viewport_destroy(view->viewport);
    if (view->toplevel != nullptr)
        xdg_toplevel_destroy(view->toplevel);
    if (view->xdgSurface != nullptr)
        xdg_surface_destroy(view->xdgSurface);
    if (view->surface != nullptr)
        wl_surface_destroy(view->surface);
    view.reset();
}

void OnBufferRelease(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {OnBufferRelease};

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t)
{
    SaverView& view = *static_cast<SaverView*>(data);
    wl_callback_destroy(callback);
    view.frameCallback = nullptr;
}

const wl_callback_listener kFrameListener = {OnFrameDone};

// A free buffer of the view's rectangle, a new one if all are busy; null when none can be had
// now (all in flight) or made (after Stop).
ShmBuffer* FreeBuffer(SaverView& view)
{
    for (int i = 0; i < view.bufferCount; ++i)
        if (!view.buffers[i].busy)
            return &view.buffers[i];
    if (view.bufferCount == kMaxBuffersPerView)
        return nullptr;
    ShmBuffer& buffer = view.buffers[view.bufferCount];
    std::string error;
    if (!MakeShmBuffer(view.saver->shm, view.placement.device, buffer, error)) {
        Stop(*view.saver, error);
        return nullptr;
    }
    wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
    ++view.bufferCount;
    return &buffer;
}

bool ViewReady(const SaverView& view)
{
    return view.saver->started && view.configured && view.frameCallback == nullptr &&
           view.placement.device.width > 0 && view.placement.device.height > 0;
}

// Shows the last frame on the view, when the compositor wants a frame and a buffer is free;
// otherwise the view stays stale and is shown once both are so.
void Present(SaverView& view)
{
    view.stale = true;
    if (!ViewReady(view))
        return;
    ShmBuffer* buffer = FreeBuffer(view);
    if (buffer == nullptr)
        return;
    const OutputPlacement& p = view.placement;
    // The buffer the compositor may have released at once is the shown one itself: its mask is
    // read before the draw replaces it.
    const CBlockMask* shown =
        view.shownBuffer >= 0 && view.buffers[view.shownBuffer].known ? &view.buffers[view.shownBuffer].held
                                                                        : nullptr;
    DrawShmBuffer(*buffer, p.block, shown, view.surface, view.saver->drawn);
    wl_surface_set_buffer_scale(view.surface, p.bufferScale);
    if (view.viewport != nullptr) {
        // A fractional scale: the buffer's device pixels on the output's, one to one.
        if (p.viewport)
            wp_viewport_set_destination(view.viewport, p.logicalWidth, p.logicalHeight);
        else
            wp_viewport_set_destination(view.viewport, -1, -1);
    }
    wl_surface_attach(view.surface, buffer->buffer, 0, 0);
    view.frameCallback = wl_surface_frame(view.surface);
    wl_callback_add_listener(view.frameCallback, &kFrameListener, &view);
    wl_surface_commit(view.surface);
    buffer->busy = true;
    view.shownBuffer = static_cast<int>(buffer - view.buffers);
    view.stale = false;
}

template <typename F>
void ForEachView(WaylandSaver& saver, F f)
{
    if (saver.window)
        f(*saver.window);
    for (auto& output : saver.outputs)
        if (output->view)
            f(*output->view);
}

// The view's device pixels of the picture and how they meet the output; its buffers are made anew
// when their size changes, and brought up to date whole when only what they show does.
void PlaceView(SaverView& view, const OutputPlacement& placement)
{
    const OutputPlacement& old = view.placement;
    const PictureRect &a = old.device, &b = placement.device;
    if (a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
        old.block == placement.block && old.bufferScale == placement.bufferScale &&
        old.viewport == placement.viewport && old.logicalWidth == placement.logicalWidth &&
        old.logicalHeight == placement.logicalHeight)
        return;
    if (a.width != b.width || a.height != b.height || a.x != b.x || a.y != b.y)
        DestroyBuffers(view);
    ForgetPictures(view);
    view.placement = placement;
    view.stale = true;
    if (placement.viewport && view.viewport == nullptr && view.saver->viewporter != nullptr)
        view.viewport = wp_viewporter_get_viewport(view.saver->viewporter, view.surface);
}

// The window's buffer scale: the largest scale of the outputs it is on (1 before it is on any).
int WindowScale(const SaverView& view)
{
    int scale = 1;
    for (const auto& output : view.saver->outputs)
        for (wl_output* entered : view.entered)
            if (entered == output->output && output->geometry.scale > scale)
                scale = output->geometry.scale;
    return scale;
}

void OnSurfaceEnter(void* data, wl_surface*, wl_output* output)
{
    SaverView& view = *static_cast<SaverView*>(data);
    view.entered.push_back(output);
    view.saver->layoutChanged = true;
}

void OnSurfaceLeave(void* data, wl_surface*, wl_output* output)
{
    SaverView& view = *static_cast<SaverView*>(data);
    for (auto it = view.entered.begin(); it != view.entered.end(); ++it)
        if (*it == output) {
            view.entered.erase(it);
            break;
        }
    view.saver->layoutChanged = true;
}

const wl_surface_listener kWlSurfaceListener = {OnSurfaceEnter, OnSurfaceLeave};

// Lays the picture out on the outputs as they are now; the animation takes the layout's extent
// (a fresh start the first time, a resize after).
void LayOut(WaylandSaver& saver)
{
    saver.layoutChanged = false;
    std::vector<OutputGeometry> known;
    for (auto& output : saver.outputs)
        if (output->known)
            known.push_back(output->geometry);
    std::string error;
    int width = 0, height = 0;
    if (saver.window) {
        if (!saver.window->configured)
            return;
        OutputPlacement placement;
        if (!PlaceWindow(saver.window->width, saver.window->height, WindowScale(*saver.window),
                         saver.options.scale, placement, width, height, error))
            return Stop(saver, error);
        PlaceView(*saver.window, placement);
    } else {
        if (known.empty())
            return;
        if (!LayOutPicture(known.data(), static_cast<int>(known.size()), saver.options.scale,
                           saver.layout, error))
            return Stop(saver, error);
        width = saver.layout.width;
        height = saver.layout.height;
        std::size_t k = 0;
        for (auto& output : saver.outputs) {
            if (!output->known)
                continue;
            if (output->view)
                PlaceView(*output->view, saver.layout.outputs[k]);
            ++k;
        }
    }
    if (!saver.started) {
        // -seed's, else a fresh one, so that copies started together differ.
        const std::uint32_t seed = StartSeed(saver.options.haveSeed, saver.options.seed);
        StartAnimation(width, height, seed);
        saver.started = true;
    } else if (PictureExtent(width) != PictureWidth() || PictureExtent(height) != PictureHeight()) {
        ResizeAnimation(width, height);
    } else {
        return;
    }
    // A new picture: every buffer of every view is drawn whole.
    ForEachView(saver, [](SaverView& view) {
        ForgetPictures(view);
        view.stale = true;
    });
}

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    SaverView& view = *static_cast<SaverView*>(data);
    xdg_surface_ack_configure(surface, serial);
    view.configured = true;
    if (view.output == nullptr) {
        // The window: 0 leaves the size to us.
        const int width = view.pendingWidth > 0 ? view.pendingWidth : kWindowWidth;
        const int height = view.pendingHeight > 0 ? view.pendingHeight : kWindowHeight;
        if (width != view.width || height != view.height) {
            view.width = width;
            view.height = height;
            view.saver->layoutChanged = true;
        }
    }
    // Full screen, the output's own size is what it shows (xdg-output's, not the configure's).
    view.stale = true;
}

const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*)
{
    SaverView& view = *static_cast<SaverView*>(data);
    view.pendingWidth = width;
    view.pendingHeight = height;
}

void OnToplevelClose(void* data, xdg_toplevel*)
{
    End(*static_cast<SaverView*>(data)->saver);
}

// configure_bounds and wm_capabilities come only with versions 4 and 5, which are not bound.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                 nullptr};

std::unique_ptr<SaverView> MakeView(WaylandSaver& saver, SaverOutput* output)
{
    auto view = std::make_unique<SaverView>();
    view->saver = &saver;
    view->output = output;
    view->surface = wl_compositor_create_surface(saver.compositor);
    // The pointer's and keyboard's events find the view through the user data.
    wl_surface_add_listener(view->surface, &kWlSurfaceListener, view.get());
    // Every pixel is opaque: the compositor need draw nothing below it.
    wl_region* opaque = wl_compositor_create_region(saver.compositor);
    wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(view->surface, opaque);
    wl_region_destroy(opaque);
    view->xdgSurface = xdg_wm_base_get_xdg_surface(saver.wmBase, view->surface);
    xdg_surface_add_listener(view->xdgSurface, &kSurfaceListener, view.get());
    view->toplevel = xdg_surface_get_toplevel(view->xdgSurface);
    xdg_toplevel_add_listener(view->toplevel, &kToplevelListener, view.get());
    xdg_toplevel_set_title(view->toplevel, kTitle);
    xdg_toplevel_set_app_id(view->toplevel, "tovan");
    if (output != nullptr)
        xdg_toplevel_set_fullscreen(view->toplevel, output->output);
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(view->surface);
    return view;
}

// --- outputs --------------------------------------------------------------------------------

void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t)
{
}

void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                  std::int32_t height, std::int32_t)
{
    SaverOutput& output = *static_cast<SaverOutput*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output.modeWidth = width;
        output.modeHeight = height;
    }
}

// The output's state as it now is, once xdg-output or wl_output says a change is whole.
void TakePending(SaverOutput& output)
{
    OutputGeometry& g = output.pending;
    // Device pixels other than the logical size times the scale (a fractional scale) can be met
    // one to one only through a viewport; the mode is the output's before it is turned.
    g.deviceWidth = g.deviceHeight = 0;
    if (output.saver->viewporter != nullptr && output.modeWidth > 0 && output.modeHeight > 0) {
        const bool turned = (output.modeWidth > output.modeHeight) != (g.width > g.height);
        g.deviceWidth = turned ? output.modeHeight : output.modeWidth;
        g.deviceHeight = turned ? output.modeWidth : output.modeHeight;
    }
    output.geometry = g;
    output.known = g.width > 0 && g.height > 0;
    output.saver->layoutChanged = true;
}

void OnOutputDone(void* data, wl_output*)
{
    SaverOutput& output = *static_cast<SaverOutput*>(data);
    if (output.known)
        TakePending(output);
}

void OnOutputScale(void* data, wl_output*, std::int32_t factor)
{
    static_cast<SaverOutput*>(data)->pending.scale = factor < 1 ? 1 : factor;
}

// name and description come only with version 4, which is not bound. Version 2 for scale and done.
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale, nullptr, nullptr};

void OnXdgOutputPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    SaverOutput& output = *static_cast<SaverOutput*>(data);
    output.pending.x = x;
    output.pending.y = y;
}

void OnXdgOutputSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
{
    SaverOutput& output = *static_cast<SaverOutput*>(data);
    output.pending.width = width;
    output.pending.height = height;
}

// xdg-output version 2 sends done after each change of the geometry, as one.
void OnXdgOutputDone(void* data, zxdg_output_v1*)
{
    TakePending(*static_cast<SaverOutput*>(data));
}

void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnXdgOutputPosition, OnXdgOutputSize,
                                                    OnXdgOutputDone, OnXdgOutputName,
                                                    OnXdgOutputDescription};

// The output's xdg-output, and its full-screen surface. Only once the first roundtrip has bound
// every global: compositors announce them in orders of their own (mutter gives the output manager
// before xdg_wm_base, sway after it), and a surface needs wl_compositor and xdg_wm_base.
void WatchOutput(WaylandSaver& saver, SaverOutput& output)
{
    if (!saver.globalsBound || saver.outputManager == nullptr || output.xdgOutput != nullptr)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(saver.outputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
    if (!saver.options.window && !output.view)
        output.view = MakeView(saver, &output);
}

void DestroyOutput(std::unique_ptr<SaverOutput>& output)
{
    DestroyView(output->view);
    // The window is on it no more (a compositor need not say so when the output goes).
    if (std::unique_ptr<SaverView>& window = output->saver->window) {
        auto& entered = window->entered;
        for (auto it = entered.begin(); it != entered.end();)
            it = *it == output->output ? entered.erase(it) : it + 1;
    }
    if (output->xdgOutput != nullptr)
        zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
    output.reset();
}

// --- input ----------------------------------------------------------------------------------

void OnPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                    wl_fixed_t x, wl_fixed_t y)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    saver.pointerView = nullptr;
    if (surface == nullptr)
        return;
    SaverView* view = static_cast<SaverView*>(wl_surface_get_user_data(surface));
    if (view == nullptr || view->saver != &saver)
        return;
    saver.pointerView = view;
    if (view->output == nullptr)
        return;
    // Full screen: no cursor over the picture.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    saver.pointerRule.Seen(view->output->geometry.x + wl_fixed_to_double(x),
                           view->output->geometry.y + wl_fixed_to_double(y));
}

void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*)
{
    static_cast<WaylandSaver*>(data)->pointerView = nullptr;
}

void OnPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    const SaverView* view = saver.pointerView;
    if (view == nullptr || view->output == nullptr)
        return;
    if (saver.pointerRule.Moved(view->output->geometry.x + wl_fixed_to_double(x),
                                view->output->geometry.y + wl_fixed_to_double(y)))
        End(saver);
}

void OnPointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t state)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    if (!saver.options.window && state == WL_POINTER_BUTTON_STATE_PRESSED)
        End(saver);
}

void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}

// The frame and axis details come only with seat version 5 and later, which is not bound.
const wl_pointer_listener kPointerListener = {OnPointerEnter, OnPointerLeave, OnPointerMotion,
                                              OnPointerButton, OnPointerAxis, nullptr,
                                              nullptr, nullptr, nullptr, nullptr};

// The keymap tells which key is q or Escape: a key code alone does not, since a virtual keyboard
// (an on-screen one, or wtype) brings a keymap of its own.
void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    if (saver.xkbState != nullptr)
        xkb_state_unref(saver.xkbState);
    saver.xkbState = nullptr;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && saver.options.window) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            if (saver.xkbContext == nullptr)
                saver.xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
            xkb_keymap* keymap = saver.xkbContext == nullptr
                                     ? nullptr
                                     : xkb_keymap_new_from_string(saver.xkbContext,
                                                                  static_cast<const char*>(text),
                                                                  XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (keymap != nullptr) {
                saver.xkbState = xkb_state_new(keymap);
                xkb_keymap_unref(keymap);
            }
        }
    }
    close(fd);
}

void OnKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}

void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED)
        return;
    if (!saver.options.window) {
        End(saver);
        return;
    }
    if (saver.xkbState == nullptr)
        return;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(saver.xkbState, key + kXkbKeycodeOffset);
    if (sym == XKB_KEY_q || sym == XKB_KEY_Q || sym == XKB_KEY_Escape)
        End(saver);
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    if (saver.xkbState != nullptr)
        xkb_state_update_mask(saver.xkbState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey,
                                                OnModifiers, OnRepeatInfo};

void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && saver.pointer == nullptr) {
        saver.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(saver.pointer, &kPointerListener, &saver);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && saver.pointer != nullptr) {
        wl_pointer_release(saver.pointer);
        saver.pointer = nullptr;
        saver.pointerView = nullptr;
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && saver.keyboard == nullptr) {
        saver.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(saver.keyboard, &kKeyboardListener, &saver);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && saver.keyboard != nullptr) {
        wl_keyboard_release(saver.keyboard);
        saver.keyboard = nullptr;
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

// --- globals --------------------------------------------------------------------------------

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnShmFormat(void* data, wl_shm*, std::uint32_t format)
{
    if (format == WL_SHM_FORMAT_XRGB8888)
        static_cast<WaylandSaver*>(data)->haveXrgb = true;
}

const wl_shm_listener kShmListener = {OnShmFormat};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name && version >= 4) {
        // Version 4 for damage_buffer.
        saver.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (which == wl_shm_interface.name) {
        saver.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        wl_shm_add_listener(saver.shm, &kShmListener, &saver);
    } else if (which == xdg_wm_base_interface.name) {
        saver.wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(saver.wmBase, &kWmBaseListener, &saver);
    } else if (which == wp_viewporter_interface.name) {
        saver.viewporter = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (which == zxdg_output_manager_v1_interface.name && version >= 2) {
        saver.outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
        for (auto& output : saver.outputs)
            WatchOutput(saver, *output);  // an output manager that came later than the start
    } else if (which == wl_seat_interface.name && version >= 4 && saver.seat == nullptr) {
        // Version 4: release (3) and the keyboard's repeat_info (4), without the pointer's
        // frame events of 5.
        saver.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, 4));
        wl_seat_add_listener(saver.seat, &kSeatListener, &saver);
    } else if (which == wl_output_interface.name && version >= 2) {
        auto output = std::make_unique<SaverOutput>();
        output->saver = &saver;
        output->name = name;
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        saver.outputs.push_back(std::move(output));
        WatchOutput(saver, *saver.outputs.back());
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    for (auto it = saver.outputs.begin(); it != saver.outputs.end(); ++it) {
        if ((*it)->name == name) {
            DestroyOutput(*it);
            saver.outputs.erase(it);
            saver.layoutChanged = true;
            return;
        }
    }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// --- the loop -------------------------------------------------------------------------------

int Lost(WaylandSaver& saver)
{
    const int code = wl_display_get_error(saver.display);
    if (code == EPROTO)
        return Fail("the compositor refused a request");
    return Fail(std::string("lost the connection to the compositor: ") +
                std::strerror(code != 0 ? code : errno));
}

// One timer tick: the animation steps (unless the frame count is used up), and each view that the
// compositor wants a frame from draws it into a free buffer and shows it.
void Tick(WaylandSaver& saver)
{
    if (!saver.started || saver.framesLeft == 0)
        return;
    if (saver.framesLeft > 0)
        --saver.framesLeft;
    StepSpiral();
    ForEachView(saver, [](SaverView& view) { Present(view); });
}

// Whether the compositor would take a frame on some view now: one configured and placed whose
// last frame callback has come. The compositor sends none for a surface nobody sees.
bool FrameWanted(WaylandSaver& saver)
{
    bool wanted = false;
    ForEachView(saver, [&wanted](SaverView& view) {
        wanted = wanted || (view.configured && view.frameCallback == nullptr &&
                            view.placement.device.width > 0 && view.placement.device.height > 0);
    });
    return wanted;
}

// The changes that events brought: a new layout, views that can now be shown.
void Settle(WaylandSaver& saver)
{
    if (saver.layoutChanged && saver.running)
        LayOut(saver);
    ForEachView(saver, [](SaverView& view) {
        if (view.stale && view.saver->running)
            Present(view);
    });
}

// Waits for the compositor or the deadline (none: only the compositor), then dispatches what
// came. While the animation runs at 50 ms or faster, the compositor's events (input, frame
// callbacks, buffer releases) are read at the next tick rather than as they come: one wakeup a tick
// instead of three, and input still ends the saver within a tick. A hang-up wakes it at once.
// False when the connection failed.
bool WaitAndDispatch(WaylandSaver& saver, bool haveDeadline, std::int64_t deadline)
{
    const std::int64_t kEventWait = 50000000;
    wl_display* display = saver.display;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return false;
    bool writeBlocked = false;
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        writeBlocked = true;
    }
    short wanted = POLLIN;
    if (haveDeadline && deadline - MonotonicNanos() <= kEventWait)
        wanted = 0;
    const int fd = wl_display_get_fd(display);
    int revents = WaitForConnection(fd, static_cast<short>(wanted | (writeBlocked ? POLLOUT : 0)),
                                    haveDeadline, deadline);
    if (revents >= 0 && wanted == 0) {
        // The tick: whatever has come meanwhile.
        revents = WaitForConnection(fd, POLLIN, true, 0);
    }
    if (revents > 0 && (revents & (POLLIN | POLLHUP | POLLERR))) {
        if (wl_display_read_events(display) < 0)
            return false;
    } else {
        wl_display_cancel_read(display);
        if (revents < 0)
            return false;
    }
    return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

int InitWaylandSaver(const WaylandOptions& options, WaylandSaver& saver)
{
    saver.options = options;
    saver.framesLeft = options.frames;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if ((name == nullptr || *name == '\0') && (socket == nullptr || *socket == '\0'))
        return Fail("no compositor: WAYLAND_DISPLAY is not set");
    if (!options.window && name != nullptr && *name != '\0') {
        // A second full-screen copy on this display (an idle daemon starting it again) ends at
        // once and shows nothing; windows are never held back.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (TakeDisplayGuard(GuardPath(name, runtime != nullptr ? runtime : ""), saver.guardFd) ==
            GuardResult::Taken) {
            saver.running = false;
            return 0;
        }
    }
    saver.display = wl_display_connect(nullptr);
    if (saver.display == nullptr)
        return Fail("cannot connect to the compositor '" + ShownValue(name != nullptr ? name : "") +
                    "': " + std::strerror(errno));
    saver.registry = wl_display_get_registry(saver.display);
    wl_registry_add_listener(saver.registry, &kRegistryListener, &saver);
    if (wl_display_roundtrip(saver.display) < 0)
        return Lost(saver);
    if (saver.compositor == nullptr || saver.shm == nullptr || saver.wmBase == nullptr)
        return Fail("the compositor lacks wl_compositor 4, wl_shm or xdg_wm_base");
    if (!options.window && saver.outputManager == nullptr)
        return Fail("the compositor lacks xdg-output, which full screen needs for the layout");
    saver.globalsBound = true;
    for (auto& output : saver.outputs)
        WatchOutput(saver, *output);
    if (options.window)
        saver.window = MakeView(saver, nullptr);
    // The shm formats, the outputs' geometry and the first configures.
    if (wl_display_roundtrip(saver.display) < 0)
        return Lost(saver);
    if (!saver.haveXrgb)
        return Fail("the compositor offers no XRGB8888 shared-memory buffers");
    LayOut(saver);
    return saver.running ? 0 : saver.exitStatus;
}

int RunWaylandSaver(WaylandSaver& saver)
{
    const std::int64_t period = static_cast<std::int64_t>(saver.options.delayUsecs) * 1000;
    std::int64_t deadline = MonotonicNanos() + period;
    // No view wants a frame (a hidden workspace, an output switched off, a lock screen over it):
    // nothing steps or draws, and the loop sleeps on the display alone until one does.
    bool resting = false;
    while (saver.running) {
        Settle(saver);
        if (!saver.running)
            break;
        const bool animates = saver.started && saver.framesLeft != 0;
        if (resting && FrameWanted(saver)) {
            // Frames are asked for again: the animation goes on where it was, at once.
            resting = false;
            deadline = MonotonicNanos();
        }
        if (!WaitAndDispatch(saver, animates && !resting, deadline))
            return Lost(saver);
        if (!saver.running)
            break;
        if (animates && !resting) {
            const std::int64_t now = MonotonicNanos();
            if (now >= deadline) {
                if (FrameWanted(saver)) {
                    Tick(saver);
                    deadline = NextDeadline(deadline, period, now);
                } else {
                    resting = true;
                }
            }
        }
    }
    return saver.exitStatus;
}

void FreeWaylandSaver(WaylandSaver& saver)
{
    if (saver.guardFd >= 0)
        close(saver.guardFd);
    saver.guardFd = -1;
    if (saver.display == nullptr)
        return;
    DestroyView(saver.window);
    for (auto& output : saver.outputs)
        DestroyOutput(output);
    saver.outputs.clear();
    if (saver.pointer != nullptr)
        wl_pointer_release(saver.pointer);
    if (saver.keyboard != nullptr)
        wl_keyboard_release(saver.keyboard);
    if (saver.seat != nullptr)
        wl_seat_destroy(saver.seat);
    if (saver.xkbState != nullptr)
        xkb_state_unref(saver.xkbState);
    if (saver.xkbContext != nullptr)
        xkb_context_unref(saver.xkbContext);
    if (saver.outputManager != nullptr)
        zxdg_output_manager_v1_destroy(saver.outputManager);
    if (saver.viewporter != nullptr)
        wp_viewporter_destroy(saver.viewporter);
    if (saver.wmBase != nullptr)
        xdg_wm_base_destroy(saver.wmBase);
    if (saver.shm != nullptr)
        wl_shm_destroy(saver.shm);
    if (saver.compositor != nullptr)
        wl_compositor_destroy(saver.compositor);
    if (saver.registry != nullptr)
        wl_registry_destroy(saver.registry);
    wl_display_flush(saver.display);
    wl_display_disconnect(saver.display);
    StopAnimation();
    saver.display = nullptr;
}
