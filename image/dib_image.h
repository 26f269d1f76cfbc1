#pragma once
// CDibImage: a colour image stored as a bottom-up device-independent bitmap in the buffer of its
// CMonoImage base. Row y (0 = top) starts at byte (height - 1 - y) * stride, rows are padded to
// whole 32-bit words, and a 24-bit pixel is the bytes blue, green, red.
#include <cstdint>

#include "common/colorref.h"
#include "image/mono_image.h"

class CBlockMask;

class CDibImage : public CMonoImage {
public:
    CDibImage();
    ~CDibImage();

    // 1 on success, 0 on failure. An invalid depth changes nothing; any other failure leaves the
    // image empty. A new buffer is all zero.
    std::int32_t Create(std::int32_t width, std::int32_t height, std::int32_t depth);
    void Destroy();

    std::int32_t GetHeight() const { return height; }
    std::int32_t GetWidth() const { return width; }
    std::int32_t GetDepth() const { return depth; }
    std::int32_t GetStride() const { return stride; }
    // First byte of row y (0 = top), or null outside 0..height-1 or without storage.
    std::uint8_t* GetLinePtr(std::int32_t y) const;

    static std::int32_t IsValidDepth(std::int32_t depth);
    // 1 when Create would accept this size, else 0: a valid depth, width and height of at least
    // 1, a row whose plane width fits 32 bits, and rows x height at most 2147483647 bytes (the
    // 2 GiB a picture holds). Create can still fail for want of memory.
    static std::int32_t FitsSize(std::int32_t width, std::int32_t height, std::int32_t depth);

    // Fill primitives (dib_fill.cpp). They draw only on a 24-bit image with storage, clip to it,
    // and never write outside the pixels of a row.
    void FillSpan(std::int32_t x0, std::int32_t x1, std::int32_t y,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void AddGradientSpan(std::int32_t x0, std::int32_t x1, std::int32_t y,
                         std::int32_t red0, std::int32_t green0, std::int32_t blue0,
                         std::int32_t red1, std::int32_t green1, std::int32_t blue1);
    void AddGouraudQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                        COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4);
    // The same pixels as AddGouraudQuad with `color` at all four corners, without the colour
    // interpolation: the rows' ends are walked edge by edge and the colour is added with wide
    // saturating adds. When `written` is given, every span is also marked in it (clipped to it).
    void AddFlatQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                     COLORREF color, CBlockMask* written = nullptr);
    void FillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue);

private:
    // 32-bit words in one row, computed wide so that no width overflows.
    static std::int64_t WordsPerRow(std::int32_t width, std::int32_t depth);

    // The clipping both spans share: the columns left..right of row y that lie in the image, and
    // the address of pixel (left, y); null when nothing is drawn.
    std::uint8_t* ClipSpan(std::int32_t x0, std::int32_t x1, std::int32_t y,
                           std::int32_t& left, std::int32_t& right) const;

    std::int32_t depth;   // bits per pixel, 0 without storage
    std::int32_t stride;  // bytes per row, a multiple of 4
    std::int32_t width;
    std::int32_t height;
};

// The one frame image: the picture the Windows saver shows and tovan-render writes.
extern CDibImage g_frameImage;
