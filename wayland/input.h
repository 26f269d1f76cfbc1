#pragma once
// The seat: a key, a button or a clear move of the pointer ends the full-screen saver; q, Q or
// Escape ends the window.
struct wl_seat;
struct WaylandSaver;

// Takes the seat's pointer and keyboard as it gains them, and lets them go as it loses them.
void WatchSeat(WaylandSaver& saver, wl_seat* seat);

// Releases the pointer, the keyboard, the seat and the keymap.
void FreeInput(WaylandSaver& saver);
