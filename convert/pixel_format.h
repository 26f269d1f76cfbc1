#pragma once
// The pixels of an X visual (or any layout a PixelFormat describes) and the row renderer's target
// in it. Pure: it knows the visual only through its channel masks, its bits per pixel and its
// byte order, so it can be tested without a server.
#include <cstdint>

#include "image/row_target.h"

struct PixelFormat {
    int bitsPerPixel = 0;   // 8, 16, 24 or 32
    bool msbFirst = false;  // the image's byte order: most significant byte first
    // The pixel value of each channel byte, already scaled to its mask and shifted into place, so
    // that a pixel is red[r] | green[g] | blue[b].
    std::uint32_t red[256];
    std::uint32_t green[256];
    std::uint32_t blue[256];
    // Set when every channel is a whole byte: then a pixel is just the bytes shifted into place,
    // which is much faster than three table reads for the common 24- and 32-bit visuals.
    bool wholeBytes = false;
    int redShift = 0, greenShift = 0, blueShift = 0;
};

// Builds the tables for a visual. The masks must each be one run of 1 to 16 bits, must not
// overlap and must fit in bitsPerPixel. Returns false, leaving `format` unusable, otherwise.
bool MakePixelFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                     int bitsPerPixel, bool msbFirst, PixelFormat& format);

// The row renderer's target in an X visual's layout (or any layout a PixelFormat describes, such
// as wl_shm's XRGB8888: masks 0xFF0000, 0xFF00, 0xFF at 32 bits, least significant byte first):
// device memory of width x height pixels whose device pixel (X, Y) shows picture pixel
// (X / scale, Y / scale), written where each changed picture pixel goes, once. The layout's way
// of writing pixels is chosen once, when the memory is bound.
class CPixelFormatTarget : public CRowTarget {
public:
    CPixelFormatTarget();
    // Binds the target to `dest` (device pixel (0, 0)), rows `destStride` bytes apart, at a scale
    // of 1 to MAX_PICTURE_SCALE; the format is copied. The memory's mask is the caller's to forget.
    void Bind(const PixelFormat& format, std::uint8_t* dest, int destStride, int width, int height,
              int scale);
    // No memory: writes nothing.
    void Unbind();
    void WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left, std::int32_t right) override;
    void EndRows() override;

    using Pixels = void (*)(const PixelFormat& format, const std::uint8_t* bgr, std::uint8_t* out,
                            int count);

private:
    PixelFormat format;
    std::uint8_t* dest;
    int stride, width, height, scale, bytes;
    Pixels pixels;        // into the device memory
    Pixels cachedPixels;  // into the scaler's chunk, read back at once
};
