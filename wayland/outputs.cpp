#include "wayland/outputs.h"

#include <wayland-client.h>

#include <string>
#include <vector>

#include "saver/fresh_seed.h"
#include "spiral/animation.h"
#include "wayland/wayland_saver.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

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

// name and description come only with version 4, which is not bound (AddOutput binds version 2, for
// scale and done).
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

}  // namespace

void AddOutput(WaylandSaver& saver, wl_output* wlOutput, std::uint32_t name)
{
    auto output = std::make_unique<SaverOutput>();
    output->saver = &saver;
    output->name = name;
    output->output = wlOutput;
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    saver.outputs.push_back(std::move(output));
    WatchOutput(saver, *saver.outputs.back());
}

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

void RemoveOutput(WaylandSaver& saver, std::uint32_t name)
{
    for (auto it = saver.outputs.begin(); it != saver.outputs.end(); ++it) {
        if ((*it)->name == name) {
            DestroyOutput(*it);
            saver.outputs.erase(it);
            saver.layoutChanged = true;
            return;
        }
    }
}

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
            return StopSaver(saver, error);
        PlaceView(*saver.window, placement);
    } else {
        if (known.empty())
            return;
        if (!LayOutPicture(known.data(), static_cast<int>(known.size()), saver.options.scale,
                           saver.layout, error))
            return StopSaver(saver, error);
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

