#pragma once
// The outputs as wl_output and xdg-output describe them, and the picture laid out across them
// (reshape): each output's full-screen view placed on its rectangle of the picture.
#include <cstdint>
#include <memory>

#include "wayland/picture_layout.h"
#include "wayland/views.h"

struct wl_output;
struct zxdg_output_v1;
struct WaylandSaver;

struct SaverOutput {
    WaylandSaver* saver = nullptr;
    std::uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    OutputGeometry geometry;
    OutputGeometry pending;  // as it comes in, until xdg_output.done or wl_output.done
    int modeWidth = 0, modeHeight = 0;  // the current mode: its device pixels
    bool known = false;      // the geometry came whole at least once
    std::unique_ptr<SaverView> view;
};

// The registry's output `name`, bound (version 2) and watched.
void AddOutput(WaylandSaver& saver, wl_output* output, std::uint32_t name);

// The output's xdg-output, and its full-screen surface. Only once the first roundtrip has bound
// every global: compositors announce them in orders of their own (mutter gives the output manager
// before xdg_wm_base, sway after it), and a surface needs wl_compositor and xdg_wm_base.
void WatchOutput(WaylandSaver& saver, SaverOutput& output);

// The registry's output `name` is gone: it and its view go, and the picture is laid out again.
void RemoveOutput(WaylandSaver& saver, std::uint32_t name);

void DestroyOutput(std::unique_ptr<SaverOutput>& output);

// Lays the picture out on the outputs as they are now; the animation takes the layout's extent
// (a fresh start the first time, a resize after).
void LayOut(WaylandSaver& saver);
