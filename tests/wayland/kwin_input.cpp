// Input for KWin's virtual backend, which has no input devices: KWin's fake-input protocol (from
// plasma-wayland-protocols), which KWin offers to every client when it runs with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1. Usage: kwin_input [--when FILE] ACTION..., each action one of
//   key CODE     a press and release of the key with that evdev code
//   click        a press and release of the left button
//   move DX DY   a relative move of the pointer
// Status 0 once KWin has taken them all. With --when, the actions wait for FILE to be made, and the
// program ends once it is removed again (input_gate.h).
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake-input-client-protocol.h"
#include "wayland/input_gate.h"

namespace {

struct Globals {
    org_kde_kwin_fake_input* input = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    Globals& g = *static_cast<Globals*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        g.input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int Usage()
{
    std::fprintf(stderr, "usage: kwin_input (key CODE | click | move DX DY)...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string gate = TakeGate(argc, argv);
    bool keys = false;
    for (int i = 1; i < argc; ++i)
        keys = keys || std::string(argv[i]) == "key";
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kwin_input: no compositor\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    if (wl_display_roundtrip(display) < 0 || g.input == nullptr) {
        std::fprintf(stderr, "kwin_input: no org_kde_kwin_fake_input 4 (KWin without "
                             "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1?)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(g.input, "tovan tests", "input for the saver's tests");
    // KWin makes a device for this client: the seat gains a pointer (and a keyboard), and its
    // clients ask for theirs; the first event is sent once the test says the saver has its own.
    wl_display_roundtrip(display);
    if (!WaitForSeat(WL_SEAT_CAPABILITY_POINTER | (keys ? WL_SEAT_CAPABILITY_KEYBOARD : 0))) {
        std::fprintf(stderr, "kwin_input: the seat did not get the device\n");
        return 1;
    }
    if (!WaitForGate(gate, true)) {
        std::fprintf(stderr, "kwin_input: no word from the test\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "key" && i + 1 < argc) {
            const std::uint32_t code = static_cast<std::uint32_t>(std::atoi(argv[++i]));
            org_kde_kwin_fake_input_keyboard_key(g.input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
            org_kde_kwin_fake_input_keyboard_key(g.input, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (action == "click") {
            org_kde_kwin_fake_input_button(g.input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(g.input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (action == "move" && i + 2 < argc) {
            const double dx = std::atof(argv[i + 1]), dy = std::atof(argv[i + 2]);
            i += 2;
            org_kde_kwin_fake_input_pointer_motion(g.input, wl_fixed_from_double(dx),
                                                   wl_fixed_from_double(dy));
        } else {
            return Usage();
        }
        if (wl_display_roundtrip(display) < 0) {
            std::fprintf(stderr, "kwin_input: KWin refused the input\n");
            return 1;
        }
    }
    WaitForGate(gate, false);
    org_kde_kwin_fake_input_destroy(g.input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
