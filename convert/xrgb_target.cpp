#include "convert/xrgb_target.h"

#include <cstring>

#include "convert/picture_scale.h"

namespace {

// The pixel of the three bytes at `bgr` (blue, green, red) as XRGB8888's little-endian word, the
// top byte 0xff. The row buffer is readable 16 bytes past the row, so the fourth byte may be read.
inline std::uint32_t XrgbPixel(const std::uint8_t* bgr)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint32_t word;
    std::memcpy(&word, bgr, 4);
    return word | 0xff000000u;
#else
    return static_cast<std::uint32_t>(bgr[0]) | static_cast<std::uint32_t>(bgr[1]) << 8 |
           static_cast<std::uint32_t>(bgr[2]) << 16 | 0xff000000u;
#endif
}

// Stores a pixel word as XRGB8888's four bytes (blue first).
inline void StoreXrgb(std::uint8_t* out, std::uint32_t pixel)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, &pixel, 4);
#else
    out[0] = static_cast<std::uint8_t>(pixel);
    out[1] = static_cast<std::uint8_t>(pixel >> 8);
    out[2] = static_cast<std::uint8_t>(pixel >> 16);
    out[3] = static_cast<std::uint8_t>(pixel >> 24);
#endif
}

}  // namespace

CXrgb8888Target::CXrgb8888Target()
    : dest(nullptr), stride(0), width(0), height(0), originX(0), originY(0), scale(1)
{
}

void CXrgb8888Target::Bind(std::uint8_t* d, int destStride, int w, int h, int x, int y, int s)
{
    NewMemory();
    const bool usable = d != nullptr && w > 0 && h > 0 && s >= 1 && s <= MAX_PICTURE_SCALE &&
                        destStride >= 4 * w && x >= 0 && y >= 0;
    dest = usable ? d : nullptr;
    stride = destStride;
    width = usable ? w : 0;
    height = usable ? h : 0;
    originX = x;
    originY = y;
    scale = s;
}

void CXrgb8888Target::Unbind()
{
    NewMemory();
    dest = nullptr;
    width = height = 0;
}

void CXrgb8888Target::WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left,
                               std::int32_t right)
{
    if (dest == nullptr || left >= right)
        return;
    // The device rows and columns of the picture pixels, in 64 bits (no overflow near the largest
    // extent at the largest scale), then in the rectangle's own coordinates, clipped to it.
    const std::int64_t s = scale;
    std::int64_t top = y * s - originY, bottom = top + s;
    std::int64_t x0 = left * s - originX, x1 = right * s - originX;
    if (top < 0)
        top = 0;
    if (bottom > height)
        bottom = height;
    if (x0 < 0)
        x0 = 0;
    if (x1 > width)
        x1 = width;
    if (top >= bottom || x0 >= x1)
        return;
    std::uint8_t* const first = dest + static_cast<std::size_t>(top) * stride;
    std::uint8_t* out = first + 4 * x0;
    const int count = static_cast<int>(x1 - x0);
    if (scale == 1) {
        const std::uint8_t* in = bgr + 3 * (x0 + originX);
        for (int i = 0; i < count; ++i)
            StoreXrgb(out + 4 * i, XrgbPixel(in + 3 * i));
    } else {
        // The first device row, each picture pixel as its run of `scale` device pixels (the first
        // and the last cut to the rectangle), then its copies below.
        std::int64_t column = x0 + originX;  // in the device space
        std::int64_t picture = column / s;
        int run = static_cast<int>(s - column % s);
        int done = 0;
        while (done < count) {
            if (run > count - done)
                run = count - done;
            const std::uint32_t pixel = XrgbPixel(bgr + 3 * picture);
            for (int i = 0; i < run; ++i)
                StoreXrgb(out + 4 * (done + i), pixel);
            done += run;
            ++picture;
            run = scale;
        }
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * 4;
    for (std::int64_t row = top + 1; row < bottom; ++row)
        std::memcpy(first + static_cast<std::size_t>(row - top) * stride + 4 * x0, out, bytes);
}
