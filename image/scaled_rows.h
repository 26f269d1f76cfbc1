#pragma once
// The one integer scaler of the conversions: a device rectangle at picture scale s, where device
// pixel (X, Y) shows picture pixel (X / s, Y / s). Each picture row is converted once, a chunk of
// pixels at a time, into a small buffer in the device's pixel format; each of its pixels is then
// written s times across, and the device row so made is copied to the other rows of its block
// (at scale 2 with 32-bit pixels, both rows are written at once from one unpack, which measured
// twice as fast). Nothing is interpolated: the device pixels are the picture's converted pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/frame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Scale 2 of 32-bit pixels, the usual high-DPI case: each 16 bytes of the chunk's pixels become
// 32 bytes of each of the block's `rows` device rows (1 or 2), `stride` bytes apart, written at
// once instead of copied from the first row. Returns the pixels it wrote of each row, a multiple
// of 8 from the start; the caller writes the rest. With STREAM, where the rows are 16-byte
// aligned, the stores go past the caches (the caller fences them before anyone reads them).
template <bool STREAM = false>
inline int ReplicateTwice32(const std::uint8_t* src, int count, std::uint8_t* out,
                            std::ptrdiff_t stride, int rows)
{
    int done = 0;
#if defined(__SSE2__)
    const bool stream = STREAM && ((reinterpret_cast<std::uintptr_t>(out) | static_cast<std::uintptr_t>(stride)) & 15) == 0;
    for (; done + 8 <= count; done += 8, src += 16, out += 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i low = _mm_unpacklo_epi32(v, v), high = _mm_unpackhi_epi32(v, v);
        for (int k = 0; k < rows; ++k) {
            __m128i* const o = reinterpret_cast<__m128i*>(out + k * stride);
            if (stream) {
                _mm_stream_si128(o, low);
                _mm_stream_si128(o + 1, high);
            } else {
                _mm_storeu_si128(o, low);
                _mm_storeu_si128(o + 1, high);
            }
        }
    }
#else
    (void)src, (void)count, (void)out, (void)stride, (void)rows;
#endif
    return done;
}

// The device rectangle `r`, not empty and inside the picture's extent times `scale`, into
// `dest` (its top-left device pixel), rows `stride` bytes apart. `convert(y, x, count, out)`
// writes picture pixels x to x + count - 1 of row y (y = 0 top), count at most CHUNK, at `out`.
// STREAM: as ReplicateTwice32's.
template <int BYTES, bool STREAM = false, class ConvertPixels>
void ScaleRect(int scale, const DamageRect& r, std::uint8_t* dest, std::ptrdiff_t stride,
               ConvertPixels convert)
{
    alignas(16) std::uint8_t chunk[CHUNK * BYTES];
    const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * BYTES;
    const int lastColumn = (r.right - 1) / scale;
    // Scale 2 of 32-bit pixels from a whole block on: the block's rows written at once.
    const bool twice = BYTES == 4 && scale == 2 && r.left % 2 == 0;
    for (int deviceY = r.top; deviceY < r.bottom;) {
        const int y = deviceY / scale;
        const int blockEnd = (y + 1) * scale < r.bottom ? (y + 1) * scale : r.bottom;
        std::uint8_t* const first = dest + (deviceY - r.top) * stride;
        std::uint8_t* out = first;
        // The block's rows written at once; the others are copied from the first.
        const int rowsWritten = twice ? blockEnd - deviceY : 1;
        for (int deviceX = r.left; deviceX < r.right;) {
            const int x = deviceX / scale;
            const int end = x + CHUNK <= lastColumn ? x + CHUNK : lastColumn + 1;
            convert(y, x, end - x, chunk);
            const int deviceEnd = end * scale < r.right ? end * scale : r.right;
            int done = 0;
            if (twice) {
                done = ReplicateTwice32<STREAM>(chunk, deviceEnd - deviceX, out, stride, rowsWritten);
                for (int k = 1; k < rowsWritten; ++k)  // the rest of the chunk, a pixel at a time
                    Replicate<BYTES>(chunk, scale, done, deviceEnd - deviceX - done,
                                     out + k * stride + static_cast<std::size_t>(done) * BYTES);
            }
            Replicate<BYTES>(chunk, scale, deviceX - x * scale + done, deviceEnd - deviceX - done,
                             out + static_cast<std::size_t>(done) * BYTES);
            out += static_cast<std::size_t>(deviceEnd - deviceX) * BYTES;
            deviceX = deviceEnd;
        }
        for (int k = deviceY + rowsWritten; k < blockEnd; ++k)
            std::memcpy(dest + (k - r.top) * stride, first, rowBytes);
        deviceY = blockEnd;
    }
}

}  // namespace scaled_rows
