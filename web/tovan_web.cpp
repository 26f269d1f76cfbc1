// The page's view of the core: start, tick, resize, and the frame's damage converted to canvas
// RGBA one rectangle at a time, at the picture scale: the canvas has the device pixels, the
// picture the canvas's size divided by the scale, and each picture pixel is converted into an
// s x s block, so the page only ever sees device pixels. A start, a resize or a tick gives a frame; the page presents it as
// tovan_convert_area and putImageData of each damaged rectangle (the whole picture after a start
// or a resize). Each rectangle goes into the start of one
// buffer here, in the WebAssembly memory, as a picture of its own width, so the bytes just
// written are still in the cache when the browser copies them, and the page keeps one ImageData
// view of that buffer per width; nothing per tick is allocated or copied in JavaScript.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "convert/canvas_rgba.h"
#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"

namespace {

int g_scale = 1;
// The canvas: the device pixels the picture covers (all of the asked extent, unless the picture
// was held to its largest extent).
int g_deviceWidth = 0, g_deviceHeight = 0;
// The frame's damage as device rectangles: the picture's times the scale, clipped to the canvas.
FrameDamage g_deviceDamage;

// The canvas's extent on an axis of `pixels` device pixels.
int DeviceExtent(int pixels, int pictureExtent)
{
    const long long covered = static_cast<long long>(pictureExtent) * g_scale;
    return covered < pixels ? static_cast<int>(covered) : pixels;
}

// The damage of the last frame in device pixels.
void ScaleDamage()
{
    const FrameDamage& damage = GetFrame().damage;
    g_deviceDamage.count = damage.count;
    for (int i = 0; i < damage.count && i < MAX_DAMAGE_RECTS; ++i) {
        const DamageRect& r = damage.rects[i];
        DamageRect& d = g_deviceDamage.rects[i];
        d.left = r.left * g_scale;
        d.top = r.top * g_scale;
        d.right = r.right * g_scale < g_deviceWidth ? r.right * g_scale : g_deviceWidth;
        d.bottom = r.bottom * g_scale < g_deviceHeight ? r.bottom * g_scale : g_deviceHeight;
    }
}

// Room for the whole canvas as RGBA (width * height * 4 bytes), so any rectangle of it fits.
// malloc, not new: a failure is a null to report, not an exception (which this build does not
// catch).
std::uint8_t* g_rgba = nullptr;
std::size_t g_rgbaBytes = 0;

// Makes the RGBA buffer fit the frame. False when memory runs out; then there is no picture.
bool FitBuffer(int width, int height)
{
    g_deviceWidth = DeviceExtent(width, g_frameImage.GetWidth());
    g_deviceHeight = DeviceExtent(height, g_frameImage.GetHeight());
    ScaleDamage();
    const std::size_t bytes = static_cast<std::size_t>(g_deviceWidth) * 4 *
                              static_cast<std::size_t>(g_deviceHeight);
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
    g_deviceWidth = g_deviceHeight = 0;
    g_deviceDamage.count = 0;
    return 0;
}

}  // namespace

extern "C" {

// The picture scale for a device pixel ratio (window.devicePixelRatio): the rounding every
// frontend's auto uses (convert/picture_scale.h), 1 to 8.
EMSCRIPTEN_KEEPALIVE int tovan_picture_scale(double factor) { return PictureScaleForFactor(factor); }

// A fresh run on a canvas of width x height device pixels at the picture scale (1 to 8) from the
// seed: the black picture before the first tick, the canvas's size divided by the scale (rounded
// up, at most 32767 a side; tovan_width and tovan_height tell the canvas it covers). 1 on
// success, 0 for a side under 1, a scale outside 1 to 8, or when memory runs out; then there is
// no picture and tovan_tick and tovan_convert_area do nothing.
EMSCRIPTEN_KEEPALIVE int tovan_start(int width, int height, unsigned seed, int scale)
{
    if (scale < 1 || scale > MAX_PICTURE_SCALE)
        return DropPicture();
    g_scale = scale;
    if (StartAnimation(ScaledExtent(width, scale), ScaledExtent(height, scale), seed) != 1 ||
        !FitBuffer(width, height))
        return DropPicture();
    return 1;
}

// One timer tick of the core: step and draw.
EMSCRIPTEN_KEEPALIVE void tovan_tick()
{
    if (g_rgba != nullptr) {
        StepAndDrawFrame();
        ScaleDamage();
    }
}

// Converts columns left..right - 1 of rows top..bottom - 1 (device pixels, y = 0 top) of the
// canvas into the start of the RGBA buffer as a picture (right - left) pixels wide, top row first.
// 1 when done; 0, writing nothing, for a rectangle that is empty or not inside the canvas, or
// when there is no picture.
EMSCRIPTEN_KEEPALIVE int tovan_convert_area(int left, int top, int right, int bottom)
{
    if (g_rgba == nullptr || left < 0 || top < 0 || left >= right || top >= bottom ||
        right > g_deviceWidth || bottom > g_deviceHeight)
        return 0;
    const DamageRect rect = {left, top, right, bottom};
    if (g_scale == 1)
        ConvertRectToCanvasRgba(g_frameImage, rect, g_rgba, 4 * (right - left));
    else
        ConvertScaledRectToCanvasRgba(g_frameImage, g_scale, rect, g_rgba, 4 * (right - left));
    return 1;
}

// A new canvas size, and scale, for the running animation (the damage is then the whole canvas).
// 1 or 0 as above.
EMSCRIPTEN_KEEPALIVE int tovan_resize(int width, int height, int scale)
{
    if (scale < 1 || scale > MAX_PICTURE_SCALE)
        return DropPicture();
    g_scale = scale;
    if (ResizeAnimation(ScaledExtent(width, scale), ScaledExtent(height, scale)) != 1 ||
        !FitBuffer(width, height))
        return DropPicture();
    return 1;
}

// The canvas the picture covers, in device pixels.
EMSCRIPTEN_KEEPALIVE int tovan_width() { return g_deviceWidth; }
EMSCRIPTEN_KEEPALIVE int tovan_height() { return g_deviceHeight; }

// The RGBA buffer: tovan_width() * tovan_height() * 4 bytes; tovan_convert_area writes at its start.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tovan_pixels() { return g_rgba; }

// The frame's damage on the canvas: tovan_damage_count() rectangles of four 32-bit integers each
// (left, top, right, bottom; device pixels, half-open, y = 0 top, disjoint) from
// tovan_damage_rects().
EMSCRIPTEN_KEEPALIVE int tovan_damage_count() { return g_deviceDamage.count; }
EMSCRIPTEN_KEEPALIVE const std::int32_t* tovan_damage_rects()
{
    static_assert(sizeof(DamageRect) == 4 * sizeof(std::int32_t), "rectangles are read as int32 quadruples");
    return &g_deviceDamage.rects[0].left;
}

}  // extern "C"
