#pragma once
// The conversion of the core's frame (24-bit bottom-up rows of blue, green, red) into a canvas's
// pixels: top-down rows of red, green, blue, alpha, as ImageData holds them. Pure, so it is tested
// without a browser.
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
