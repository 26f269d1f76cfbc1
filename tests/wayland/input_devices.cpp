// Input devices for the tests: sway's headless backend has none, so its seat has no pointer and no
// keyboard, and a client gets them only once some device is there. A device that comes with the
// input itself (as wtype's keyboard does) races with the client's request for its keyboard. This
// client adds a virtual pointer and a virtual keyboard (the wlr-virtual-pointer and
// virtual-keyboard protocols, whose few requests used here are declared below), touches the file
// named by argv[1] once the compositor has them, and keeps them until it is ended. The tests then
// move and click with `swaymsg seat seat0 cursor ...` and type with wtype.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes},
                                       {"destroy", "", nullptr}};
const wl_interface kManager = {"zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0,
                               nullptr};

const wl_message kKeyboardRequests[] = {{"keymap", "uhu", nullptr}};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 1, kKeyboardRequests, 0,
                                       nullptr};
const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", kCreateKeyboardTypes}};
const wl_interface kKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                       kKeyboardManagerRequests, 0, nullptr};

// The default keymap (evdev rules, us layout) in a memfd, as the keymap request takes it.
int KeymapFile(std::uint32_t& size)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap == nullptr ? nullptr : xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    int fd = -1;
    if (text != nullptr) {
        size = static_cast<std::uint32_t>(std::strlen(text) + 1);
        fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) != static_cast<ssize_t>(size)) {
            close(fd);
            fd = -1;
        }
        std::free(text);
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

struct Globals {
    wl_proxy* manager = nullptr;
    wl_proxy* keyboardManager = nullptr;
    wl_seat* seat = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    Globals& g = *static_cast<Globals*>(data);
    if (std::strcmp(interface, kKeyboardManager.name) == 0)
        g.keyboardManager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManager, 1));
    else if (std::strcmp(interface, kManager.name) == 0)
        g.manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && g.seat == nullptr)
        g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: input_devices READY_FILE\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "input_devices: no compositor\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    wl_display_roundtrip(display);
    if (g.manager == nullptr || g.keyboardManager == nullptr || g.seat == nullptr) {
        std::fprintf(stderr, "input_devices: the compositor has no virtual pointers or keyboards\n");
        return 1;
    }
    wl_proxy_marshal_constructor(g.manager, 0, &kVirtualPointer, g.seat, nullptr);
    wl_proxy* keyboard =
        wl_proxy_marshal_constructor(g.keyboardManager, 0, &kVirtualKeyboard, g.seat, nullptr);
    std::uint32_t size = 0;
    const int keymap = KeymapFile(size);
    if (keymap < 0) {
        std::fprintf(stderr, "input_devices: no keymap\n");
        return 1;
    }
    wl_proxy_marshal(keyboard, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap, size);
    if (wl_display_roundtrip(display) < 0)
        return 1;
    if (FILE* ready = std::fopen(argv[1], "w"))
        std::fclose(ready);
    // The device lives as long as the connection.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
