// The page's view of the core: start, tick, resize, with the picture drawn straight into the
// canvas's RGBA by the row renderer, at the picture scale: the canvas has the device pixels, the
// picture the canvas's size divided by the scale, and each changed picture pixel is written once,
// as its s x s block of RGBA, into one buffer of the whole canvas here, in the WebAssembly memory.
// A start, a resize or a tick gives a frame; the page puts each of its damaged rectangles (the
// whole canvas after a start or a resize, once) from one ImageData view of that buffer with a dirty
// rectangle, so nothing per tick is converted, allocated or copied in JavaScript.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "convert/canvas_rgba.h"
#include "convert/picture_fit.h"
#include "convert/picture_scale.h"
#include "image/frame.h"
#include "spiral/animation.h"

namespace {

int g_scale = 1;
// The canvas: the device pixels the picture covers (all of the asked extent, unless the picture
// was held to its largest extent).
int g_deviceWidth = 0, g_deviceHeight = 0;
// The frame's damage as device rectangles: the picture's times the scale, clipped to the canvas.
FrameDamage g_deviceDamage;

// The damage of the last frame in device pixels, clipped to the canvas.
void ScaleDamage(const Frame& frame)
{
    const FrameDamage& damage = frame.damage;
    g_deviceDamage.count = 0;
    for (int i = 0; i < damage.count && i < MAX_DAMAGE_RECTS; ++i) {
        DamageRect d = ScaleRect(damage.rects[i], g_scale);
        if (ClipRect(d, g_deviceWidth, g_deviceHeight))
            g_deviceDamage.rects[g_deviceDamage.count++] = d;
    }
}

// The canvas's RGBA (g_deviceWidth * 4 * g_deviceHeight bytes), the row renderer's target.
// malloc, not new: a failure is a null to report, not an exception (which this build does not
// catch).
std::uint8_t* g_rgba = nullptr;
std::size_t g_rgbaBytes = 0;
CCanvasRgbaTarget g_target;

// Makes the RGBA buffer fit the canvas and draws the whole picture into it, once. False when
// memory runs out; then there is no picture.
bool FitBuffer(const PictureFit& fit)
{
    g_deviceWidth = fit.deviceWidth;
    g_deviceHeight = fit.deviceHeight;
    const std::size_t bytes = static_cast<std::size_t>(g_deviceWidth) * 4 *
                              static_cast<std::size_t>(g_deviceHeight);
    if (bytes != g_rgbaBytes) {
        std::free(g_rgba);
        g_rgba = static_cast<std::uint8_t*>(std::malloc(bytes));
        g_rgbaBytes = g_rgba != nullptr ? bytes : 0;
        if (g_rgba == nullptr)
            return false;
    }
    g_target.Bind(g_rgba, 4 * g_deviceWidth, g_deviceWidth, g_deviceHeight, g_scale);
    ScaleDamage(DrawWholeFrameInto(g_target));
    return true;
}

// After a failed start or resize: no picture at all, so that nothing half-made is shown or ticked.
int DropPicture()
{
    g_target.Unbind();
    std::free(g_rgba);
    g_rgba = nullptr;
    g_rgbaBytes = 0;
    StopAnimation();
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
// no picture and tovan_tick does nothing.
EMSCRIPTEN_KEEPALIVE int tovan_start(int width, int height, unsigned seed, int scale)
{
    PictureFit fit;
    if (!FitPicture(width, height, scale, fit))
        return DropPicture();
    g_scale = scale;
    StartAnimationExtent(fit.pictureWidth, fit.pictureHeight, seed);
    return FitBuffer(fit) ? 1 : DropPicture();
}

// One timer tick of the core: step, and draw what changed into the canvas's RGBA.
EMSCRIPTEN_KEEPALIVE void tovan_tick()
{
    if (g_rgba != nullptr)
        ScaleDamage(StepAndDrawFrameInto(g_target));
}

// A new canvas size, and scale, for the running animation (the damage is then the whole canvas).
// 1 or 0 as above.
EMSCRIPTEN_KEEPALIVE int tovan_resize(int width, int height, int scale)
{
    PictureFit fit;
    if (!FitPicture(width, height, scale, fit))
        return DropPicture();
    g_scale = scale;
    ResizeAnimationExtent(fit.pictureWidth, fit.pictureHeight);
    return FitBuffer(fit) ? 1 : DropPicture();
}

// The canvas the picture covers, in device pixels.
EMSCRIPTEN_KEEPALIVE int tovan_width() { return g_deviceWidth; }
EMSCRIPTEN_KEEPALIVE int tovan_height() { return g_deviceHeight; }

// The canvas's RGBA: tovan_width() * tovan_height() * 4 bytes, rows top first, always the picture
// of the last frame.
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
