#pragma once
// What the input helpers (kwin_input, mutter_input) wait for, instead of sleeping: the seat to
// have the devices they made (its capabilities, as every client of the compositor hears them),
// and, where the test asks for it with --when FILE, the test's word that the saver listens
// (FILE made) and that its events came (FILE removed again).
#include <sys/stat.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "wait_until.h"

// The seat's capabilities (WL_SEAT_CAPABILITY_*) include `wanted` within 20 s; false otherwise or
// when the compositor has no seat.
inline bool WaitForSeat(std::uint32_t wanted)
{
    struct Seat {
        wl_seat* seat = nullptr;
        std::uint32_t capabilities = 0;
    } s;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    static const wl_seat_listener seatListener = {
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            static_cast<Seat*>(data)->capabilities = capabilities;
        },
        [](void*, wl_seat*, const char*) {}};
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
            Seat& s = *static_cast<Seat*>(data);
            if (s.seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
                s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 2));
                wl_seat_add_listener(s.seat, &seatListener, &s);
            }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &s);
    const bool ok = wl_display_roundtrip(display) >= 0 && s.seat != nullptr &&
                    WaitUntil(20s, [&] {
                        return wl_display_roundtrip(display) >= 0 &&
                               (s.capabilities & wanted) == wanted;
                    }, 20ms);
    if (s.seat != nullptr)
        wl_seat_destroy(s.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok;
}

// --when FILE among the arguments: FILE, taken out of them; empty when there is none.
inline std::string TakeGate(int& argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--when") != 0)
        return "";
    const std::string gate = argv[2];
    for (int i = 3; i <= argc; ++i)
        argv[i - 2] = argv[i];
    argc -= 2;
    return gate;
}

// The file that says the helper has seen FILE made: the test removes FILE only after it, since
// the events it waits for may come before the helper has looked (its own first events, or the
// saver ended by them), and a FILE made and gone again in between would never be seen.
inline std::string GateSeen(const std::string& gate)
{
    return gate + ".seen";
}

// Waits within 20 s for FILE to exist (`present`; then says so in GateSeen) or to be gone; true
// at once without a gate.
inline bool WaitForGate(const std::string& gate, bool present)
{
    if (gate.empty())
        return true;
    const bool came = WaitUntil(20s, [&] {
        struct stat st;
        return (stat(gate.c_str(), &st) == 0) == present;
    }, 10ms);
    if (came && present)
        std::fclose(std::fopen(GateSeen(gate).c_str(), "w"));
    return came;
}
