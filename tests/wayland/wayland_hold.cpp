// A client that holds its connection until the compositor goes: cage runs one program and ends
// with it, so the tests give it this one and run the saver beside it as any other client.
#include <wayland-client.h>

#include <cstdio>

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_hold: no compositor\n");
        return 1;
    }
    while (wl_display_dispatch(display) >= 0) {
    }
    wl_display_disconnect(display);
    return 0;
}
