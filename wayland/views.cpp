#include "wayland/views.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <climits>
#include <string>

#include "image/flat_quad_batch.h"
#include "image/row_target.h"
#include "spiral/animation.h"
#include "viewporter-client-protocol.h"
#include "wayland/wayland_saver.h"
#include "xdg-shell-client-protocol.h"

namespace {

const char kTitle[] = "Screen Saver";
const int kWindowWidth = 640;
const int kWindowHeight = 480;

void DestroyBuffers(SaverView& view)
{
    for (int i = 0; i < view.bufferCount; ++i)
        DestroyShmBuffer(view.buffers[i]);
    view.bufferCount = 0;
    view.shownBuffer = -1;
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
// now (all in flight) or made (after StopSaver).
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
        StopSaver(*view.saver, error);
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
    static_cast<SaverView*>(data)->saver->running = false;
}

// configure_bounds and wm_capabilities come only with versions 4 and 5, which are not bound.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                 nullptr};

}  // namespace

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
    if (view->clearSubsurface != nullptr)
        wl_subsurface_destroy(view->clearSubsurface);
    if (view->clearSurface != nullptr)
        wl_surface_destroy(view->clearSurface);
    if (view->toplevel != nullptr)
        xdg_toplevel_destroy(view->toplevel);
    if (view->xdgSurface != nullptr)
        xdg_surface_destroy(view->xdgSurface);
    if (view->surface != nullptr)
        wl_surface_destroy(view->surface);
    view.reset();
}

namespace {

// The view's free buffer for the frame about to be drawn, with its mask, or null when the view
// takes no frame now.
ShmBuffer* BeginPresent(SaverView& view)
{
    view.stale = true;
    if (!ViewReady(view))
        return nullptr;
    return FreeBuffer(view);
}

// The drawn buffer (mask `drawn`) reported, attached and committed.
void EndPresent(SaverView& view, ShmBuffer& buffer, const CBlockMask& drawn)
{
    const OutputPlacement& p = view.placement;
    // The buffer the compositor may have released at once is the shown one itself: its mask is
    // read before the draw's replaces it.
    const CBlockMask* shown =
        view.shownBuffer >= 0 && view.buffers[view.shownBuffer].known ? &view.buffers[view.shownBuffer].held
                                                                        : nullptr;
    KeepShmBufferDraw(buffer, shown, drawn, view.surface);
    wl_surface_set_buffer_scale(view.surface, p.bufferScale);
    if (view.viewport != nullptr) {
        // A fractional scale: the buffer's device pixels on the output's, one to one.
        if (p.viewport)
            wp_viewport_set_destination(view.viewport, p.logicalWidth, p.logicalHeight);
        else
            wp_viewport_set_destination(view.viewport, -1, -1);
    }
    wl_surface_attach(view.surface, buffer.buffer, 0, 0);
    view.frameCallback = wl_surface_frame(view.surface);
    wl_callback_add_listener(view.frameCallback, &kFrameListener, &view);
    wl_surface_commit(view.surface);
    buffer.busy = true;
    view.shownBuffer = static_cast<int>(&buffer - view.buffers);
    view.stale = false;
}

}  // namespace

void PresentViews(WaylandSaver& saver, bool staleOnly)
{
    // Every view shows a rectangle of the one picture: the views taking a frame now have their
    // buffers drawn together, each row summed once for all of them (up to the row renderer's
    // limit of outputs a walk; more take another walk).
    SaverView* views[CFlatQuadBatch::MAX_ROW_OUTPUTS];
    ShmBuffer* buffers[CFlatQuadBatch::MAX_ROW_OUTPUTS];
    RowOutput outputs[CFlatQuadBatch::MAX_ROW_OUTPUTS];
    int count = 0;
    auto drawAll = [&]() {
        if (count == 0)
            return;
        DrawStateInto(outputs, count, saver.drawn);
        for (int i = 0; i < count; ++i)
            EndPresent(*views[i], *buffers[i], saver.drawn);
        count = 0;
    };
    ForEachView(saver, [&](SaverView& view) {
        if (staleOnly && !view.stale)
            return;
        if (!view.saver->running)
            return;
        ShmBuffer* buffer = BeginPresent(view);
        if (buffer == nullptr)
            return;
        CRowTarget& target = ShmBufferTarget(*buffer, view.placement.block);
        views[count] = &view;
        buffers[count] = buffer;
        outputs[count] = RowOutput{&target, buffer->known ? &buffer->held : nullptr};
        if (++count == CFlatQuadBatch::MAX_ROW_OUTPUTS)
            drawAll();
    });
    drawAll();
}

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

wl_buffer* MakeClearPixel(wl_shm* shm)
{
    const int fd = memfd_create("tovan-wayland", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, 4) != 0) {  // one pixel, all zero: no colour, no alpha
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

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
    if (output != nullptr && saver.subcompositor != nullptr && saver.clearPixel != nullptr) {
        view->clearSurface = wl_compositor_create_surface(saver.compositor);
        // Input goes through it to the view.
        wl_region* none = wl_compositor_create_region(saver.compositor);
        wl_surface_set_input_region(view->clearSurface, none);
        wl_region_destroy(none);
        view->clearSubsurface =
            wl_subcompositor_get_subsurface(saver.subcompositor, view->clearSurface, view->surface);
        // Synchronized: it appears with the view's first buffer.
        wl_surface_attach(view->clearSurface, saver.clearPixel, 0, 0);
        wl_surface_damage_buffer(view->clearSurface, 0, 0, 1, 1);
        wl_surface_commit(view->clearSurface);
    }
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(view->surface);
    return view;
}
