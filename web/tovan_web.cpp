// The page's view of the core: start, tick, resize, and the frame's damage converted to canvas
// RGBA one rectangle at a time. A start, a resize or a tick gives a frame; the page presents it as
// tovan_convert_area and putImageData of each damaged rectangle (the whole picture after a start
// or a resize). Each rectangle goes into the start of one
// buffer here, in the WebAssembly memory, as a picture of its own width, so the bytes just
// written are still in the cache when the browser copies them, and the page keeps one ImageData
// view of that buffer per width; nothing per tick is allocated or copied in JavaScript.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "convert/canvas_rgba.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"

namespace {

// Room for the whole picture as RGBA (width * height * 4 bytes), so any rectangle of it fits.
// malloc, not new: a failure is a null to report, not an exception (which this build does not
// catch).
std::uint8_t* g_rgba = nullptr;
std::size_t g_rgbaBytes = 0;

// Makes the RGBA buffer fit the frame. False when memory runs out; then there is no picture.
bool FitBuffer()
{
    const std::size_t bytes = static_cast<std::size_t>(g_frameImage.GetWidth()) * 4 *
                              static_cast<std::size_t>(g_frameImage.GetHeight());
    if (bytes != g_rgbaBytes) {
        std::free(g_rgba);
        g_rgba = static_cast<std::uint8_t*>(std::malloc(bytes));
        g_rgbaBytes = g_rgba != nullptr ? bytes : 0;
        if (g_rgba == nullptr)
            return false;
    }
    return true;
}

// After a failed start or resize: no picture at all, so that nothing half-made is shown or ticked.
int DropPicture()
{
    std::free(g_rgba);
    g_rgba = nullptr;
    g_rgbaBytes = 0;
    g_frameImage.Destroy();
    return 0;
}

}  // namespace

extern "C" {

// A fresh run at the extent from the seed: the black picture before the first tick, at most
// 32767 a side (tovan_width and tovan_height tell the picture's extent). 1 on success, 0 for a
// side under 1 or when memory runs out; then there is no picture and tovan_tick and
// tovan_convert_area do nothing.
EMSCRIPTEN_KEEPALIVE int tovan_start(int width, int height, unsigned seed)
{
    if (StartAnimation(width, height, seed) != 1 || !FitBuffer())
        return DropPicture();
    return 1;
}

// One timer tick of the core: step and draw.
EMSCRIPTEN_KEEPALIVE void tovan_tick()
{
    if (g_rgba != nullptr)
        StepAndDrawFrame();
}

// Converts columns left..right - 1 of rows top..bottom - 1 (y = 0 top) of the frame into the
// start of the RGBA buffer as a picture (right - left) pixels wide, top row first. 1 when done;
// 0, writing nothing, for a rectangle that is empty or not inside the picture, or when there is
// no picture.
EMSCRIPTEN_KEEPALIVE int tovan_convert_area(int left, int top, int right, int bottom)
{
    if (g_rgba == nullptr || left < 0 || top < 0 || left >= right || top >= bottom ||
        right > g_frameImage.GetWidth() || bottom > g_frameImage.GetHeight())
        return 0;
    ConvertRectToCanvasRgba(g_frameImage, DamageRect{left, top, right, bottom}, g_rgba, 4 * (right - left));
    return 1;
}

// A new extent for the running animation (the damage is then the whole picture). 1 or 0 as above.
EMSCRIPTEN_KEEPALIVE int tovan_resize(int width, int height)
{
    if (ResizeAnimation(width, height) != 1 || !FitBuffer())
        return DropPicture();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int tovan_width() { return g_frameImage.GetWidth(); }
EMSCRIPTEN_KEEPALIVE int tovan_height() { return g_frameImage.GetHeight(); }

// The RGBA buffer: tovan_width() * tovan_height() * 4 bytes; tovan_convert_area writes at its start.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tovan_pixels() { return g_rgba; }

// The frame's damage: tovan_damage_count() rectangles of four 32-bit integers each (left, top,
// right, bottom; half-open, y = 0 top, disjoint) from tovan_damage_rects().
EMSCRIPTEN_KEEPALIVE int tovan_damage_count() { return GetFrame().damage.count; }
EMSCRIPTEN_KEEPALIVE const std::int32_t* tovan_damage_rects()
{
    static_assert(sizeof(DamageRect) == 4 * sizeof(std::int32_t), "rectangles are read as int32 quadruples");
    return &GetFrame().damage.rects[0].left;
}

}  // extern "C"
