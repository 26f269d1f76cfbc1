#pragma once
// A canvas's pixels (top-down rows of red, green, blue, alpha, as ImageData holds them) written by
// the row renderer. Pure, so it is tested without a browser.
#include <cstddef>
#include <cstdint>

#include "image/frame.h"
#include "image/row_target.h"

// The row renderer's target for a canvas that is put rectangle by rectangle (the page): it holds
// no picture, only the frame's damage, each rectangle as a picture of its own in one staging
// buffer, as wide as the rectangle, so that a put copies consecutive bytes that are still in the
// cache, and a draw writes a small buffer instead of the whole canvas. Device pixel (X, Y) of the
// canvas (width x height) shows picture pixel (X / scale, Y / scale); each rectangle is the
// frame's damage rectangle times the scale, clipped to the canvas, and every pixel of it is
// written (opaque RGBA, top-down rows).
class CCanvasStagedTarget : public CAreaTarget {
public:
    CCanvasStagedTarget();
    // The staging bytes a canvas of this size takes for any frame: the canvas's own (the damage
    // is disjoint) and a row of it for each rectangle's alignment (see GetOffsets). 0 when the
    // size is not positive or is too large for 32-bit offsets.
    static std::size_t StagingBytes(int width, int height);
    // Binds the target to `memory` (4-byte aligned, StagingBytes(width, height) bytes) for a
    // canvas of width x height at a scale of 1 to MAX_PICTURE_SCALE. False, binding nothing, when
    // the memory is too small.
    bool Bind(std::uint8_t* memory, std::size_t bytes, int width, int height, int scale);
    void Unbind();

    void BeginAreas(const DamageRect* areas, std::int32_t count) override;
    void WriteAreaRow(std::int32_t area, std::int32_t y, const std::uint8_t* bgr) override;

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
