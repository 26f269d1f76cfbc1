// The page's view of the core: start, tick, resize, and the frame as canvas RGBA with its damage.
// A tick is tovan_tick, then tovan_convert_damage, then the page puts the damaged rectangles.
// The RGBA picture lives here, in the WebAssembly memory, so the page wraps it in one ImageData
// and puts only the damaged rectangles; nothing per tick is allocated or copied in JavaScript.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "convert/canvas_rgba.h"
#include "image/dib_image.h"
#include "spiral/frame_damage.h"
#include "spiral/spiral_draw.h"

namespace {

// The extent is 16-bit in the core.
const int kMaxSide = 32767;

// The top-down RGBA picture, width * 4 bytes a row. malloc, not new: a failure is a null to
// report, not an exception (which this build does not catch).
std::uint8_t* g_rgba = nullptr;
std::size_t g_rgbaBytes = 0;

// Makes the RGBA picture fit the frame and converts all of it. False when memory runs out; then
// there is no picture.
bool ConvertWholeFrame()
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
    ConvertToCanvasRgba(g_frameImage, g_rgba, 4 * g_frameImage.GetWidth());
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

bool ValidExtent(int width, int height)
{
    return width >= 1 && width <= kMaxSide && height >= 1 && height <= kMaxSide;
}

}  // namespace

extern "C" {

// A fresh run at the extent from the seed: the black picture before the first tick. 1 on success,
// 0 for an extent out of 1..32767 or when memory runs out; then there is no picture and
// tovan_tick and tovan_convert_damage do nothing.
EMSCRIPTEN_KEEPALIVE int tovan_start(int width, int height, unsigned seed)
{
    if (!ValidExtent(width, height) || StartAnimation(width, height, seed) != 1 || !ConvertWholeFrame())
        return DropPicture();
    return 1;
}

// One timer tick of the core: step and draw.
EMSCRIPTEN_KEEPALIVE void tovan_tick()
{
    if (g_rgba != nullptr)
        StepAndDrawFrame();
}

// Brings the RGBA picture up to date after a tick: the damaged rectangles only.
EMSCRIPTEN_KEEPALIVE void tovan_convert_damage()
{
    if (g_rgba == nullptr)
        return;
    const FrameDamage& damage = GetFrameDamage();
    const int stride = 4 * g_frameImage.GetWidth();
    for (int i = 0; i < damage.count; ++i)
        ConvertToCanvasRgba(g_frameImage, damage.rects[i], g_rgba, stride);
}

// A new extent for the running animation; the whole picture is converted anew. 1 or 0 as above.
EMSCRIPTEN_KEEPALIVE int tovan_resize(int width, int height)
{
    if (!ValidExtent(width, height) || ResizeAnimation(width, height) != 1 || !ConvertWholeFrame())
        return DropPicture();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int tovan_width() { return g_frameImage.GetWidth(); }
EMSCRIPTEN_KEEPALIVE int tovan_height() { return g_frameImage.GetHeight(); }

// The RGBA picture: tovan_width() * tovan_height() * 4 bytes, top row first.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tovan_pixels() { return g_rgba; }

// The last tick's damage: tovan_damage_count() rectangles of four 32-bit integers each (left, top,
// right, bottom; half-open, y = 0 top, disjoint) from tovan_damage_rects().
EMSCRIPTEN_KEEPALIVE int tovan_damage_count() { return GetFrameDamage().count; }
EMSCRIPTEN_KEEPALIVE const std::int32_t* tovan_damage_rects()
{
    static_assert(sizeof(DamageRect) == 4 * sizeof(std::int32_t), "rectangles are read as int32 quadruples");
    return &GetFrameDamage().rects[0].left;
}

}  // extern "C"
