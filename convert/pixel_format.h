#pragma once
// The conversion of the core's frame (24-bit bottom-up rows of blue, green, red) into the pixels of
// an X visual. Pure: it knows the visual only through its channel masks, its bits per pixel and
// its byte order, so it can be tested without a server.
#include <cstdint>

#include "image/row_target.h"

class CDibImage;
struct DamageRect;
struct FrameDamage;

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

// Writes the frame's pixels, top row first, into `dest`, whose rows are `destStride` bytes apart
// and at least frame width pixels long. Allocates nothing.
void ConvertFrame(const CDibImage& frame, const PixelFormat& format, std::uint8_t* dest,
                  int destStride);

// The same for the columns left to right - 1 of the rows top to bottom - 1 (picture coordinates,
// y = 0 the top row, as DamageRect has them): each pixel goes where ConvertFrame would put it in
// the same `dest`, and nothing else of `dest` is written. The rectangle is clipped to the frame;
// an empty one writes nothing. Allocates nothing.
void ConvertRect(const CDibImage& frame, const PixelFormat& format, int left, int top, int right,
                 int bottom, std::uint8_t* dest, int destStride);

// ConvertRect for one row y (picture coordinates) of the columns left to right - 1, but only where
// `blocks` sets their 16-column block: bit b of blocks[b / 64] for columns 16 b to 16 b + 15, in
// `words` words. What a frame's row blocks (FrameDamage::RowBlocks) leave out of its rectangles is
// as it was, so it need not be converted again. Allocates nothing.
void ConvertRowBlocks(const CDibImage& frame, const PixelFormat& format, int y, int left, int right,
                      const std::uint64_t* blocks, int words, std::uint8_t* dest, int destStride);

// ConvertRowBlocks for each row y from top to bottom - 1, its blocks as rowBlocks(rowsOf, y, words)
// writes them (0 words: none), with one fence of the streamed stores for them all. Allocates
// nothing.
typedef std::int32_t (*RowBlocksOf)(const void* rowsOf, std::int32_t y, std::uint64_t* words);
void ConvertRowsBlocks(const CDibImage& frame, const PixelFormat& format, int top, int bottom,
                       int left, int right, RowBlocksOf rowBlocks, const void* rowsOf,
                       std::uint8_t* dest, int destStride);

// The whole of a frame's change in one pass down the picture: when `damage` has row blocks of the
// frame's extent, every block they set in the rows of the damage's rectangles, each row once (every
// set block lies in the rectangles), the rest of `dest` left as it was. Returns false, writing
// nothing, without them: then the rectangles must be converted whole. Allocates nothing.
bool ConvertChangedBlocks(const CDibImage& frame, const PixelFormat& format,
                          const FrameDamage& damage, std::uint8_t* dest, int destStride);

// The ways of converting the usual 32-bit layout (red, green, blue at bits 16, 8, 0 in the
// machine's order): the fastest this processor has (the default), or a named one, so that a test
// can run each against a plain reference. Returns false, changing nothing, when this build or
// this processor lacks the path.
enum class FrameOrderPath { Fastest, Plain, Sse2, Ssse3 };
bool UseFrameOrderPath(FrameOrderPath path);

// The conversions at a picture scale (1 to MAX_PICTURE_SCALE of convert/picture_scale.h): device
// pixel (X, Y) shows picture pixel (X / scale, Y / scale), so each picture pixel is a
// scale x scale block of device pixels, the picture's top-left pixel at the device's. Scale 1
// gives what ConvertRect gives.

// The device columns left to right - 1 of the rows top to bottom - 1 of `rect`, clipped to the
// frame's extent times the scale, as a picture of their own: the clipped rectangle's top-left
// device pixel at `dest`, its rows `destStride` bytes apart. Writes nothing else, and nothing
// when the clipped rectangle is empty. Allocates nothing.
void ConvertScaledRect(const CDibImage& frame, const PixelFormat& format, int scale,
                       const DamageRect& rect, std::uint8_t* dest, int destStride);

// ConvertChangedBlocks at a scale, into a device image of destWidth x destHeight pixels at
// `dest` (at most the frame's extent times the scale; blocks past it are cut): each block the
// row blocks set, as its device pixels. False, writing nothing, without row blocks of the
// frame's extent.
bool ConvertChangedBlocksScaled(const CDibImage& frame, const PixelFormat& format, int scale,
                                const FrameDamage& damage, std::uint8_t* dest, int destStride,
                                int destWidth, int destHeight);

// The two entry points of a device image at a picture scale (1 to MAX_PICTURE_SCALE), both
// relative to one origin: `dest` is the device's pixel (0, 0), its rows `destStride` bytes apart,
// destWidth x destHeight pixels (at most the frame's extent times the scale). Scale 1 is no
// special case for the caller.
// This area: the device rectangle `rect`, clipped to the device, each pixel where it belongs.
void ConvertDeviceArea(const CDibImage& frame, const PixelFormat& format, int scale,
                       const DamageRect& rect, std::uint8_t* dest, int destStride, int destWidth,
                       int destHeight);
// The changed blocks: what ConvertChangedBlocksScaled writes; false, writing nothing, without row
// blocks of the frame's extent (then the damage's rectangles go through ConvertDeviceArea).
bool ConvertDeviceChangedBlocks(const CDibImage& frame, const PixelFormat& format, int scale,
                                const FrameDamage& damage, std::uint8_t* dest, int destStride,
                                int destWidth, int destHeight);

// The row renderer's target in an X visual's layout (or any layout a PixelFormat describes, such
// as wl_shm's XRGB8888: masks 0xFF0000, 0xFF00, 0xFF at 32 bits, least significant byte first):
// device memory of width x height pixels whose device pixel (X, Y) shows picture pixel
// (X / scale, Y / scale), written where each changed picture pixel goes, once. The layout's way
// of writing pixels is chosen once, when the memory is bound.
class CPixelFormatTarget : public CRowTarget {
public:
    CPixelFormatTarget();
    // Binds the target to `dest` (device pixel (0, 0)), rows `destStride` bytes apart, at a scale
    // of 1 to MAX_PICTURE_SCALE; the format is copied. New memory for the row renderer.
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
