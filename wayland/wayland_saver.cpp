#include "wayland/wayland_saver.h"

#include "common/shown_value.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "saver/connection_wait.h"
#include "saver/frame_clock.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"
#include "wayland/display_guard.h"
#include "wayland/input.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tovan-wayland: %s\n", message.c_str());
    return 1;
}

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
    } else if (which == wl_subcompositor_interface.name) {
        saver.subcompositor = static_cast<wl_subcompositor*>(
            wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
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
        WatchSeat(saver, saver.seat);
    } else if (which == wl_output_interface.name && version >= 2) {
        AddOutput(saver, static_cast<wl_output*>(
                             wl_registry_bind(registry, name, &wl_output_interface, 2)),
                  name);
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    RemoveOutput(*static_cast<WaylandSaver*>(data), name);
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
    PresentViews(saver, false);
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
    PresentViews(saver, true);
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

void StopSaver(WaylandSaver& saver, const std::string& message)
{
    if (!saver.running)
        return;
    saver.exitStatus = Fail(message);
    saver.running = false;
}

int InitWaylandSaver(const WaylandOptions& options, WaylandSaver& saver)
{
    saver.options = options;
    saver.framesLeft = options.frames;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if ((name == nullptr || *name == '\0') && (socket == nullptr || *socket == '\0'))
        return Fail("no compositor: WAYLAND_DISPLAY is not set");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool byName = (socket == nullptr || *socket == '\0') && name != nullptr &&
                        *name != '\0' && name[0] != '/';
    if (byName && !RuntimeDirProblem(runtime).empty()) {
        // libwayland looks for a socket name only there, and would say so on a line of its own.
        return Fail("cannot connect to the compositor '" + ShownValue(name) +
                    "': " + RuntimeDirProblem(runtime));
    }
    saver.display = wl_display_connect(nullptr);
    if (saver.display == nullptr)
        return Fail("cannot connect to the compositor '" + ShownValue(name != nullptr ? name : "") +
                    "': " + std::strerror(errno));
    std::string unguarded;  // said once the saver runs, so that a fault is still one line
    if (!options.window && name != nullptr && *name != '\0') {
        // A second full-screen copy on this display (an idle daemon starting it again) ends at
        // once and shows nothing; windows are never held back. Without a sound lock it runs,
        // and says so (display_guard.h).
        std::string why;
        const GuardResult guard = TakeDisplayGuard(
            GuardPath(name, runtime != nullptr ? runtime : ""), saver.guardFd, why);
        if (guard == GuardResult::Taken) {
            saver.running = false;
            return 0;
        }
        if (guard == GuardResult::Unguarded) {
            const std::string problem = RuntimeDirProblem(runtime);
            unguarded = "the one-copy guard is off (" + (problem.empty() ? why : problem) +
                        "): a second copy on this display would run beside this one";
        }
    }
    saver.registry = wl_display_get_registry(saver.display);
    wl_registry_add_listener(saver.registry, &kRegistryListener, &saver);
    if (wl_display_roundtrip(saver.display) < 0)
        return Lost(saver);
    if (saver.compositor == nullptr || saver.shm == nullptr || saver.wmBase == nullptr)
        return Fail("the compositor lacks wl_compositor 4, wl_shm or xdg_wm_base");
    if (!options.window && saver.outputManager == nullptr)
        return Fail("the compositor lacks xdg-output, which full screen needs for the layout");
    saver.globalsBound = true;
    if (!options.window)
        saver.clearPixel = MakeClearPixel(saver.shm);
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
    if (saver.running && !unguarded.empty())
        std::fprintf(stderr, "tovan-wayland: %s\n", unguarded.c_str());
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
    FreeInput(saver);
    if (saver.outputManager != nullptr)
        zxdg_output_manager_v1_destroy(saver.outputManager);
    if (saver.viewporter != nullptr)
        wp_viewporter_destroy(saver.viewporter);
    if (saver.clearPixel != nullptr)
        wl_buffer_destroy(saver.clearPixel);
    if (saver.subcompositor != nullptr)
        wl_subcompositor_destroy(saver.subcompositor);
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
