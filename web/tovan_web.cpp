// The page's view of the core: start, tick, resize, with the picture drawn by the row renderer,
// at the picture scale, straight into a staging buffer in the WebAssembly memory that holds only
// the frame's damage: the canvas has the device pixels, the picture the canvas's size divided by
// the scale, and each damaged rectangle of the canvas is written, every pixel of it once, as a
// picture of its own as wide as the rectangle (convert/canvas_rgba.h, CCanvasStagedTarget). The
// page puts each rectangle from a view of that buffer kept per width: the browser then copies
// consecutive bytes still in the cache, and the draw writes some 1.4 MB a tick at 1080p instead
// of scattered rows of an 8 MB canvas. The canvas itself keeps the picture between ticks. Nothing
// per tick is converted, allocated or copied in JavaScript.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "convert/canvas_rgba.h"
#include "convert/picture_fit.h"
#include "convert/picture_scale.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"

namespace {

int g_scale = 1;
// The canvas: the device pixels the picture covers (all of the asked extent, unless the picture
// was held to its largest extent).
int g_deviceWidth = 0, g_deviceHeight = 0;
// The staging buffer (CCanvasStagedTarget::StagingBytes of the canvas), the row renderer's
// target. malloc, not new: a failure is a null to report, not an exception (which this build
// does not catch).
std::uint8_t* g_staging = nullptr;
std::size_t g_stagingBytes = 0;
CCanvasStagedTarget g_target;
// What the canvas shows: the mask of the last draw (the canvas keeps the picture between ticks,
// the staging buffer only the last damage), and that draw's damage.
DrawnMemory g_memory;
FrameDamage g_damage;

// The state as it is into the staging buffer: the blocks it writes marked first, so that the
// damage since the canvas's last draw is known before the rows, then every pixel of that damage.
void DrawCanvas()
{
    MarkState(g_memory.drawn);
    DamageBetweenDraws(g_memory.Held(), g_memory.drawn, g_damage);
    DrawStateAreas(g_target, g_memory.drawn, g_damage);
    g_memory.Keep();
}

// Makes the staging buffer fit the canvas and draws the whole picture into it, once. False when
// memory runs out; then there is no picture.
bool FitBuffer(const PictureFit& fit)
{
    g_deviceWidth = fit.deviceWidth;
    g_deviceHeight = fit.deviceHeight;
    const std::size_t bytes = CCanvasStagedTarget::StagingBytes(g_deviceWidth, g_deviceHeight);
    if (bytes == 0)
        return false;
    if (bytes != g_stagingBytes) {
        std::free(g_staging);
        g_staging = static_cast<std::uint8_t*>(std::malloc(bytes));
        g_stagingBytes = g_staging != nullptr ? bytes : 0;
        if (g_staging == nullptr)
            return false;
    }
    if (!g_target.Bind(g_staging, g_stagingBytes, g_deviceWidth, g_deviceHeight, g_scale))
        return false;
    g_memory.Forget();
    DrawCanvas();
    return true;
}

// After a failed start or resize: no picture at all, so that nothing half-made is shown or ticked.
int DropPicture()
{
    g_target.Unbind();
    std::free(g_staging);
    g_staging = nullptr;
    g_stagingBytes = 0;
    StopAnimation();
    g_deviceWidth = g_deviceHeight = 0;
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
    StartAnimation(fit.pictureWidth, fit.pictureHeight, seed);
    return FitBuffer(fit) ? 1 : DropPicture();
}

// One timer tick of the core: step, and draw the damaged rectangles into the staging buffer.
EMSCRIPTEN_KEEPALIVE void tovan_tick()
{
    if (g_staging == nullptr)
        return;
    StepSpiral();
    DrawCanvas();
}

// A new canvas size, and scale, for the running animation (the damage is then the whole canvas).
// 1 or 0 as above.
EMSCRIPTEN_KEEPALIVE int tovan_resize(int width, int height, int scale)
{
    PictureFit fit;
    if (!FitPicture(width, height, scale, fit))
        return DropPicture();
    g_scale = scale;
    ResizeAnimation(fit.pictureWidth, fit.pictureHeight);
    return FitBuffer(fit) ? 1 : DropPicture();
}

// The canvas the picture covers, in device pixels.
EMSCRIPTEN_KEEPALIVE int tovan_width() { return g_deviceWidth; }
EMSCRIPTEN_KEEPALIVE int tovan_height() { return g_deviceHeight; }

// The staging buffer: tovan_staging_bytes() bytes, each damaged rectangle of the last frame at
// its offset (tovan_damage_offsets) as RGBA rows top first, each row 4 times the rectangle's width.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tovan_pixels() { return g_staging; }
EMSCRIPTEN_KEEPALIVE int tovan_staging_bytes() { return static_cast<int>(g_stagingBytes); }

// The last frame's damage on the canvas (the whole canvas after a start or a resize):
// tovan_damage_count() rectangles of four 32-bit integers each (left, top, right, bottom; device
// pixels, half-open, y = 0 top, disjoint) from tovan_damage_rects(), and for each the byte offset
// of its top-left pixel in the staging buffer, a multiple of 4 times its width, from
// tovan_damage_offsets().
EMSCRIPTEN_KEEPALIVE int tovan_damage_count() { return g_staging != nullptr ? g_target.GetCount() : 0; }
EMSCRIPTEN_KEEPALIVE const std::int32_t* tovan_damage_rects()
{
    static_assert(sizeof(DamageRect) == 4 * sizeof(std::int32_t), "rectangles are read as int32 quadruples");
    return &g_target.GetRects()[0].left;
}
EMSCRIPTEN_KEEPALIVE const std::int32_t* tovan_damage_offsets() { return g_target.GetOffsets(); }

}  // extern "C"
