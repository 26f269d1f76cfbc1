#pragma once
// The conversion of the core's frame (24-bit bottom-up rows of blue, green, red) into a canvas's
// pixels: top-down rows of red, green, blue, alpha, as ImageData holds them. Pure, so it is tested
// without a browser.
#include <cstddef>
#include <cstdint>

#include "image/frame.h"
#include "image/row_target.h"

class CDibImage;

// Writes the pixels of `rect` (picture coordinates, y = 0 top) into `dest`, an RGBA picture of at
// least the frame's extent whose rows are `destStride` bytes apart, each pixel opaque. The rectangle
// is clipped to the frame; only its pixels are written. A frame that is not 24-bit or has no
// storage writes nothing. Allocates nothing.
void ConvertToCanvasRgba(const CDibImage& frame, const DamageRect& rect, std::uint8_t* dest,
                         int destStride);

// The whole frame.
void ConvertToCanvasRgba(const CDibImage& frame, std::uint8_t* dest, int destStride);

// The pixels of `rect`, clipped to the frame, as a picture of their own: the clipped rectangle's
// top-left pixel at `dest`, its rows `destStride` bytes apart (at least 4 times its width), so
// that a small buffer holds one damaged rectangle at a time. Writes only those rows' pixels;
// nothing when the clipped rectangle is empty or the frame is not 24-bit or has no storage.
void ConvertRectToCanvasRgba(const CDibImage& frame, const DamageRect& rect, std::uint8_t* dest,
                             int destStride);

// ConvertRectToCanvasRgba at a picture scale (1 to MAX_PICTURE_SCALE of convert/picture_scale.h):
// `rect` is in device pixels, device pixel (X, Y) showing picture pixel (X / scale, Y / scale),
// clipped to the frame's extent times the scale; each picture pixel becomes a scale x scale block.
// The clipped rectangle's top-left device pixel goes to `dest`, its rows `destStride` bytes apart.
void ConvertScaledRectToCanvasRgba(const CDibImage& frame, int scale, const DamageRect& rect,
                                   std::uint8_t* dest, int destStride);

// The row renderer's target in a canvas's RGBA (opaque), top-down rows: device memory of width x
// height pixels whose device pixel (X, Y) shows picture pixel (X / scale, Y / scale), each
// changed picture pixel written once, as its block of device pixels.
class CCanvasRgbaTarget : public CRowTarget {
public:
    CCanvasRgbaTarget();
    // Binds the target to `dest` (device pixel (0, 0)), rows `destStride` bytes apart, at a scale
    // of 1 to MAX_PICTURE_SCALE. New memory for the row renderer.
    void Bind(std::uint8_t* dest, int destStride, int width, int height, int scale);
    void Unbind();
    void WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left, std::int32_t right) override;

private:
    std::uint8_t* dest;
    int stride, width, height, scale;
    bool wordwise;
};

// The row renderer's target for a canvas that is put rectangle by rectangle (the page): it holds
// no picture, only the frame's damage, each rectangle as a picture of its own in one staging
// buffer, as wide as the rectangle, so that a put copies consecutive bytes that are still in the
// cache, and a draw writes a small buffer instead of the whole canvas. Device pixel (X, Y) of the
// canvas (width x height) shows picture pixel (X / scale, Y / scale); each rectangle is the
// frame's damage rectangle times the scale, clipped to the canvas, and every pixel of it is
// written (opaque RGBA, top-down rows).
class CCanvasStagedTarget : public CRowTarget {
public:
    CCanvasStagedTarget();
    // The staging bytes a canvas of this size takes for any frame: the canvas's own (the damage
    // is disjoint) and a row of it for each rectangle's alignment (see GetOffsets). 0 when the
    // size is not positive or is too large for 32-bit offsets.
    static std::size_t StagingBytes(int width, int height);
    // Binds the target to `memory` (4-byte aligned, StagingBytes(width, height) bytes) for a
    // canvas of width x height at a scale of 1 to MAX_PICTURE_SCALE. New memory for the row
    // renderer (the next draw is whole). False, binding nothing, when the memory is too small.
    bool Bind(std::uint8_t* memory, std::size_t bytes, int width, int height, int scale);
    void Unbind();

    bool StagesDamage() const override { return true; }
    void BeginAreas(const DamageRect* areas, std::int32_t count) override;
    void WriteAreaRow(std::int32_t area, std::int32_t y, const std::uint8_t* bgr) override;
    // Rows come by area only.
    void WriteRow(std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t) override {}

    // The last draw's rectangles on the canvas (device pixels, half-open, disjoint), in the
    // frame's order, those wholly outside the canvas left out.
    std::int32_t GetCount() const { return count; }
    const DamageRect* GetRects() const { return rects; }
    // Where each rectangle's top-left pixel lies: its byte offset from the memory's start, a
    // multiple of its row (4 times its width), so that one view of the memory per width, with
    // rows that wide, holds every rectangle of that width whole, at row offset / (4 * width).
    const std::int32_t* GetOffsets() const { return offsets; }

private:
    std::uint8_t* memory;
    std::size_t bytes;
    int width, height, scale;
    bool wordwise;
    std::int32_t count;
    DamageRect rects[MAX_DAMAGE_RECTS];
    std::int32_t offsets[MAX_DAMAGE_RECTS];
    std::int32_t listed[MAX_DAMAGE_RECTS];  // each area's place in rects, -1 when left out
};
