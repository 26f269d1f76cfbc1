#pragma once
// The one integer scaler of the conversions: a device rectangle at picture scale s, where device
// pixel (X, Y) shows picture pixel (X / s, Y / s). Each picture row is converted once, a chunk of
// pixels at a time, into a small buffer in the device's pixel format; each of its pixels is then
// written s times across, and the device row so made is copied to the other rows of its block.
// Nothing is interpolated: the device pixels are the picture's converted pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/frame.h"

namespace scaled_rows {

// Pixels converted at a time: a row's chunk stays in the first-level cache.
const int CHUNK = 256;

// Writes `count` device pixels of BYTES bytes at `out`: device pixel j shows source pixel
// (skip + j) / scale of `src`.
template <int BYTES>
inline void Replicate(const std::uint8_t* src, int scale, int skip, int count, std::uint8_t* out)
{
    src += (skip / scale) * BYTES;
    int phase = skip % scale;
    if (phase != 0) {  // the rest of a block cut at the rectangle's left
        for (; phase < scale && count > 0; ++phase, --count, out += BYTES)
            std::memcpy(out, src, BYTES);
        src += BYTES;
    }
    if (scale == 2) {  // the usual high-DPI scale in a loop of its own
        for (; count >= 2; count -= 2, src += BYTES, out += 2 * BYTES) {
            std::memcpy(out, src, BYTES);
            std::memcpy(out + BYTES, src, BYTES);
        }
    } else {
        for (; count >= scale; count -= scale, src += BYTES)
            for (int k = 0; k < scale; ++k, out += BYTES)
                std::memcpy(out, src, BYTES);
    }
    for (; count > 0; --count, out += BYTES)  // a block cut at the right
        std::memcpy(out, src, BYTES);
}

// The device rectangle `r`, not empty and inside the picture's extent times `scale`, into
// `dest` (its top-left device pixel), rows `stride` bytes apart. `convert(y, x, count, out)`
// writes picture pixels x to x + count - 1 of row y (y = 0 top), count at most CHUNK, at `out`.
template <int BYTES, class ConvertPixels>
void ScaleRect(int scale, const DamageRect& r, std::uint8_t* dest, std::ptrdiff_t stride,
               ConvertPixels convert)
{
    alignas(16) std::uint8_t chunk[CHUNK * BYTES];
    const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * BYTES;
    const int lastColumn = (r.right - 1) / scale;
    for (int deviceY = r.top; deviceY < r.bottom;) {
        const int y = deviceY / scale;
        const int blockEnd = (y + 1) * scale < r.bottom ? (y + 1) * scale : r.bottom;
        std::uint8_t* const first = dest + (deviceY - r.top) * stride;
        std::uint8_t* out = first;
        for (int deviceX = r.left; deviceX < r.right;) {
            const int x = deviceX / scale;
            const int end = x + CHUNK <= lastColumn ? x + CHUNK : lastColumn + 1;
            convert(y, x, end - x, chunk);
            const int deviceEnd = end * scale < r.right ? end * scale : r.right;
            Replicate<BYTES>(chunk, scale, deviceX - x * scale, deviceEnd - deviceX, out);
            out += static_cast<std::size_t>(deviceEnd - deviceX) * BYTES;
            deviceX = deviceEnd;
        }
        for (int k = deviceY + 1; k < blockEnd; ++k)
            std::memcpy(dest + (k - r.top) * stride, first, rowBytes);
        deviceY = blockEnd;
    }
}

// The rectangle clipped to the device extent of a picture of this size at `scale` (the picture's
// extent times the scale); false when nothing of it is inside.
inline bool ClipToScaledPicture(int pictureWidth, int pictureHeight, int scale, const DamageRect& r,
                                DamageRect& clipped)
{
    const std::int64_t width = static_cast<std::int64_t>(pictureWidth) * scale;
    const std::int64_t height = static_cast<std::int64_t>(pictureHeight) * scale;
    clipped.left = r.left < 0 ? 0 : r.left;
    clipped.top = r.top < 0 ? 0 : r.top;
    clipped.right = r.right > width ? static_cast<std::int32_t>(width) : r.right;
    clipped.bottom = r.bottom > height ? static_cast<std::int32_t>(height) : r.bottom;
    return clipped.left < clipped.right && clipped.top < clipped.bottom;
}

}  // namespace scaled_rows
