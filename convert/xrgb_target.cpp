#include "convert/xrgb_target.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/picture_scale.h"
#include "convert/row_writers.h"

namespace {

// Copies `count` pixels from `line` to `out` (4-aligned) past the caches where the processor has
// streamed stores: the compositor reads these lines, so a store that fetched each one first
// would read it back from memory; EndRows fences them.
inline void StreamPixels(std::uint8_t* out, const std::uint32_t* line, int count)
{
#if defined(__SSE2__)
    int i = 0;
    while (i < count && (reinterpret_cast<std::uintptr_t>(out + 4 * i) & 15) != 0) {
        _mm_stream_si32(reinterpret_cast<int*>(out + 4 * i), static_cast<int>(line[i]));
        ++i;
    }
    for (; i + 4 <= count; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)));
    for (; i < count; ++i)
        _mm_stream_si32(reinterpret_cast<int*>(out + 4 * i), static_cast<int>(line[i]));
#else
    std::memcpy(out, line, static_cast<std::size_t>(count) * 4);
#endif
}

// The fastest way this processor has, chosen once.
XrgbWriter ChooseXrgbWriter()
{
    XrgbWriter writers[MAX_ROW_WRITERS];
    return writers[XrgbWriters(writers) - 1];
}

const XrgbWriter g_xrgbWriter = ChooseXrgbWriter();

}  // namespace

CXrgb8888Target::CXrgb8888Target()
    : dest(nullptr), stride(0), width(0), height(0), originX(0), originY(0), scale(1)
{
}

void CXrgb8888Target::Bind(std::uint8_t* d, int destStride, int w, int h, int x, int y, int s)
{
    const bool usable = d != nullptr && w > 0 && h > 0 && s >= 1 && s <= MAX_PICTURE_SCALE &&
                        destStride >= 4 * w && x >= 0 && y >= 0;
    dest = usable ? d : nullptr;
    stride = destStride;
    width = usable ? w : 0;
    height = usable ? h : 0;
    originX = x;
    originY = y;
    scale = s;
    if (line.size() < static_cast<std::size_t>(width))
        line.resize(static_cast<std::size_t>(width));
}

void CXrgb8888Target::Unbind()
{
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
    const int count = static_cast<int>(x1 - x0);
    const bool wholePixels = scale == 1 || (scale == 2 && ((x0 + originX) & 1) == 0 && (count & 1) == 0);
    if (wholePixels && g_xrgbWriter.streamed != nullptr) {
        // Whole picture pixels: written straight into each device row, with no line between.
        const std::uint8_t* const in = bgr + 3 * ((x0 + originX) >> (scale - 1));
        for (std::int64_t row = top; row < bottom; ++row)
            g_xrgbWriter.streamed(in, reinterpret_cast<std::uint32_t*>(dest + static_cast<std::size_t>(row) * stride + 4 * x0),
                                  count / scale, scale);
        return;
    }
    // The device row's pixels, made once in a cached line (Bind sized it to the width), then
    // streamed into each device row of the block.
    std::uint32_t* const pixels = line.data();
    if (scale == 1) {
        g_xrgbWriter.words(bgr + 3 * (x0 + originX), pixels, count, 1);
    } else {
        // Each picture pixel as its run of `scale` device pixels, the first and the last cut to
        // the rectangle.
        std::int64_t column = x0 + originX;  // in the device space
        std::int64_t picture = column / s;
        int run = static_cast<int>(s - column % s);
        int done = 0;
        if (run != scale) {
            // The first picture pixel begins left of the rectangle.
            if (run > count)
                run = count;
            const std::uint32_t pixel = XrgbPixel(bgr + 3 * picture);
            for (int i = 0; i < run; ++i)
                pixels[i] = pixel;
            done = run;
            ++picture;
        }
        const std::uint8_t* in = bgr + 3 * picture;
        const int whole = (count - done) / scale;  // picture pixels wholly inside
        if (scale == 2) {
            g_xrgbWriter.words(in, pixels + done, whole, 2);
        } else {
            for (int k = 0; k < whole; ++k) {
                const std::uint32_t pixel = XrgbPixel(in + 3 * k);
                for (int i = 0; i < scale; ++i)
                    pixels[done + scale * k + i] = pixel;
            }
        }
        done += whole * scale;
        if (done < count) {
            // The last picture pixel ends right of the rectangle.
            const std::uint32_t pixel = XrgbPixel(in + 3 * whole);
            for (int i = done; i < count; ++i)
                pixels[i] = pixel;
        }
    }
    for (std::int64_t row = top; row < bottom; ++row)
        StreamPixels(dest + static_cast<std::size_t>(row) * stride + 4 * x0, pixels, count);
}

void CXrgb8888Target::EndRows()
{
    FenceStreamedStores();
}
