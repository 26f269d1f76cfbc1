#include "convert/canvas_rgba.h"

#include <cstring>

#include "convert/scaled_rows.h"
#include "image/dib_image.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

bool LittleEndianHost()
{
    const std::uint32_t one = 1;
    std::uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Two pixels as 0x00RRGGBB in the two 32-bit halves of a word become the little-endian words of
// the canvas's R, G, B, A bytes: red and blue change places, alpha is set.
inline std::uint64_t CanvasPair(std::uint64_t pair)
{
    return ((pair >> 16) & 0x000000FF000000FFull) | (pair & 0x0000FF000000FF00ull) |
           ((pair & 0x000000FF000000FFull) << 16) | 0xFF000000FF000000ull;
}

// Columns left..right - 1 of one row. On little-endian hosts four pixels at a time: the 12 bytes
// B0 G0 R0 B1 G1 R1 B2 G2 | R2 B3 G3 R3 read as one 64- and one 32-bit word, spread into two
// pairs and written as two 64-bit words. (In WebAssembly this is about twice as fast as moving
// bytes, and as fast as anything else natively.)
void ConvertRow(const std::uint8_t* from, std::uint8_t* to, std::int32_t count, bool wordwise)
{
    std::int32_t x = 0;
#if defined(__wasm_simd128__)
    // Sixteen pixels at a time: their 48 bytes as three 16-byte words, shuffled into four words
    // of R, G, B with the alpha byte set (the shuffles' fourth byte of each pixel is overwritten).
    const v128_t alpha = wasm_i32x4_const_splat(static_cast<std::int32_t>(0xFF000000u));
    for (; x + 16 <= count; x += 16, from += 48, to += 64) {
        const v128_t v0 = wasm_v128_load(from);
        const v128_t v1 = wasm_v128_load(from + 16);
        const v128_t v2 = wasm_v128_load(from + 32);
        wasm_v128_store(to, wasm_v128_or(wasm_i8x16_shuffle(v0, v0, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0,
                                                            11, 10, 9, 0), alpha));
        wasm_v128_store(to + 16, wasm_v128_or(wasm_i8x16_shuffle(v0, v1, 14, 13, 12, 0, 17, 16, 15, 0,
                                                                 20, 19, 18, 0, 23, 22, 21, 0), alpha));
        wasm_v128_store(to + 32, wasm_v128_or(wasm_i8x16_shuffle(v1, v2, 10, 9, 8, 0, 13, 12, 11, 0,
                                                                 16, 15, 14, 0, 19, 18, 17, 0), alpha));
        wasm_v128_store(to + 48, wasm_v128_or(wasm_i8x16_shuffle(v2, v2, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0,
                                                                 15, 14, 13, 0), alpha));
    }
#endif
    if (wordwise) {
        for (; x + 4 <= count; x += 4, from += 12, to += 16) {
            std::uint64_t low;
            std::uint32_t high32;
            std::memcpy(&low, from, 8);
            std::memcpy(&high32, from + 8, 4);
            const std::uint64_t high = high32;
            const std::uint64_t pixels01 = (low & 0xFFFFFFull) | ((low << 8) & 0x00FFFFFF00000000ull);
            const std::uint64_t pixels23 = (low >> 48) | ((high << 16) & 0xFF0000ull) |
                                           ((high << 24) & 0x00FFFFFF00000000ull);
            const std::uint64_t out[2] = {CanvasPair(pixels01), CanvasPair(pixels23)};
            std::memcpy(to, out, 16);
        }
    }
    for (; x < count; ++x, from += 3, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 255;
    }
}

// The rectangle clipped to the frame; false when that is empty or the frame cannot be read.
bool ClipToFrame(const CDibImage& frame, const DamageRect& rect, DamageRect& clipped)
{
    if (frame.GetDepth() != 24 || frame.GetLinePtr(0) == nullptr)
        return false;
    clipped = rect;
    return ClipRect(clipped, frame.GetWidth(), frame.GetHeight());
}

// The clipped rectangle's rows, the first at `to`, each `stride` bytes after the one above.
void ConvertRows(const CDibImage& frame, const DamageRect& clipped, std::uint8_t* to, std::ptrdiff_t stride)
{
    const bool wordwise = LittleEndianHost();
    for (std::int32_t y = clipped.top; y < clipped.bottom; ++y)
        ConvertRow(frame.GetLinePtr(y) + 3 * clipped.left, to + (y - clipped.top) * stride,
                   clipped.right - clipped.left, wordwise);
}

}  // namespace

void ConvertToCanvasRgba(const CDibImage& frame, const DamageRect& rect, std::uint8_t* dest,
                         int destStride)
{
    DamageRect clipped;
    if (ClipToFrame(frame, rect, clipped))
        ConvertRows(frame, clipped,
                    dest + static_cast<std::ptrdiff_t>(clipped.top) * destStride + 4 * clipped.left,
                    destStride);
}

void ConvertToCanvasRgba(const CDibImage& frame, std::uint8_t* dest, int destStride)
{
    ConvertToCanvasRgba(frame, DamageRect{0, 0, frame.GetWidth(), frame.GetHeight()}, dest,
                        destStride);
}

void ConvertRectToCanvasRgba(const CDibImage& frame, const DamageRect& rect, std::uint8_t* dest,
                             int destStride)
{
    DamageRect clipped;
    if (ClipToFrame(frame, rect, clipped))
        ConvertRows(frame, clipped, dest, destStride);
}

void ConvertScaledRectToCanvasRgba(const CDibImage& frame, int scale, const DamageRect& rect,
                                   std::uint8_t* dest, int destStride)
{
    DamageRect clipped;
    if (frame.GetDepth() != 24 || frame.GetLinePtr(0) == nullptr || scale < 1 ||
        !scaled_rows::ClipToScaledPicture(frame.GetWidth(), frame.GetHeight(), scale, rect, clipped))
        return;
    const bool wordwise = LittleEndianHost();
    scaled_rows::ScaleRect<4>(scale, clipped, dest, destStride,
                              [&](int y, int x, int count, std::uint8_t* out) {
                                  ConvertRow(frame.GetLinePtr(y) + 3 * x, out, count, wordwise);
                              });
}

CCanvasRgbaTarget::CCanvasRgbaTarget()
    : dest(nullptr), stride(0), width(0), height(0), scale(1), wordwise(LittleEndianHost())
{
}

void CCanvasRgbaTarget::Bind(std::uint8_t* memory, int memoryStride, int w, int h, int s)
{
    dest = memory;
    stride = memoryStride;
    width = w;
    height = h;
    scale = s < 1 ? 1 : s;
    NewMemory();
}

void CCanvasRgbaTarget::Unbind()
{
    dest = nullptr;
    width = height = 0;
    NewMemory();
}

void CCanvasRgbaTarget::WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left,
                                 std::int32_t right)
{
    if (dest == nullptr)
        return;
    DamageRect r = ScaleRect(DamageRect{left, y, right, y + 1}, scale);
    if (!ClipRect(r, width, height))
        return;
    std::uint8_t* const at = dest + static_cast<std::ptrdiff_t>(r.top) * stride + 4 * static_cast<std::ptrdiff_t>(r.left);
    if (scale == 1) {
        ConvertRow(bgr + 3 * r.left, at, r.right - r.left, wordwise);
        return;
    }
    scaled_rows::ScaleRect<4>(scale, r, at, stride, [&](int, int x, int count, std::uint8_t* out) {
        ConvertRow(bgr + 3 * x, out, count, wordwise);
    });
}
