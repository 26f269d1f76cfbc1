/*
 * Turns the seat's events into the end of the saver's run. WatchSeat starts the chain: the
 * capabilities event creates the pointer and the keyboard, and their listeners get the same saver
 * as data, so it must stay at its address until FreeInput. Enter, leave and motion share
 * pointerView; the keymap, modifier and key events share xkbState, which is filled in window mode
 * only.
 */
#include "wayland/input.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "wayland/wayland_saver.h"

namespace {

// wl_keyboard's key codes are evdev's; xkb's are 8 more.
const std::uint32_t kXkbKeycodeOffset = 8;

// Only clears the flag: the handlers run inside libwayland's dispatch, so nothing is freed here.
void End(WaylandSaver& saver)
{
    saver.running = false;
}

void OnPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                    wl_fixed_t x, wl_fixed_t y)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    // Cleared first, so that an enter for a surface already destroyed (null) or not this saver's
    // leaves no old view for motion to use.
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
    // Both handlers add the output's origin, so positions on different outputs compare in one
    // coordinate space: a local x of 10 on an output at x = 1920 gives 1930. Entering only records
    // a position; it does not end the saver.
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
    // Releases are passed over, so letting go of a button held since before the start ends
    // nothing.
    if (!saver.options.window && state == WL_POINTER_BUTTON_STATE_PRESSED)
        End(saver);
}

// Does nothing, but must be there: libwayland aborts on an event whose listener entry is null.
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
    // Stays null unless the new keymap compiles, so that after a failure OnKey ignores keys in the
    // window rather than reading them by the old map.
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
            // The text is parsed by now, and the state made below keeps its own reference to the
            // keymap, so both can be let go.
            munmap(text, size);
            if (keymap != nullptr) {
                saver.xkbState = xkb_state_new(keymap);
                xkb_keymap_unref(keymap);
            }
        }
    }
    // The descriptor is this client's to close, also when the keymap is not used.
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
    // Escape, evdev code 1, is looked up as xkb code 9. Shift or Caps Lock can turn q into Q,
    // hence both.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(saver.xkbState, key + kXkbKeycodeOffset);
    if (sym == XKB_KEY_q || sym == XKB_KEY_Q || sym == XKB_KEY_Escape)
        End(saver);
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                 std::uint32_t latched, std::uint32_t locked, std::uint32_t group)
{
    WaylandSaver& saver = *static_cast<WaylandSaver*>(data);
    // The event has one layout index, passed as the locked layout; the depressed and latched
    // layouts stay 0.
    if (saver.xkbState != nullptr)
        xkb_state_update_mask(saver.xkbState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey,
                                                OnModifiers, OnRepeatInfo};

// The event carries the seat's whole current set, so the null checks keep a repeated one from
// making a second pointer or keyboard. The release requests need seat version 3 or later.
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

}  // namespace

void WatchSeat(WaylandSaver& saver, wl_seat* seat)
{
    wl_seat_add_listener(seat, &kSeatListener, &saver);
}

// Skips what was never made, and leaves the fields null so that a second call releases nothing
// twice.
void FreeInput(WaylandSaver& saver)
{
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
    saver.pointer = nullptr;
    saver.keyboard = nullptr;
    saver.seat = nullptr;
    saver.xkbState = nullptr;
    saver.xkbContext = nullptr;
}
