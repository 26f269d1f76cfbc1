#include "convert/canvas_rgba.h"

#include <cstdint>
#include <cstring>

#include "image/scaled_rows.h"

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

}  // namespace

CCanvasStagedTarget::CCanvasStagedTarget()
    : memory(nullptr), bytes(0), width(0), height(0), scale(1), wordwise(LittleEndianHost()), count(0)
{
}

std::size_t CCanvasStagedTarget::StagingBytes(int w, int h)
{
    if (w < 1 || h < 1)
        return 0;
    const std::uint64_t row = 4 * static_cast<std::uint64_t>(w);
    const std::uint64_t total = row * static_cast<std::uint64_t>(h) + row * MAX_DAMAGE_RECTS;
    return total > INT32_MAX ? 0 : static_cast<std::size_t>(total);
}

bool CCanvasStagedTarget::Bind(std::uint8_t* staging, std::size_t stagingBytes, int w, int h, int s)
{
    const std::size_t needed = StagingBytes(w, h);
    if (staging == nullptr || needed == 0 || stagingBytes < needed) {
        Unbind();
        return false;
    }
    memory = staging;
    bytes = stagingBytes;
    width = w;
    height = h;
    scale = s < 1 ? 1 : s;
    count = 0;
    return true;
}

void CCanvasStagedTarget::Unbind()
{
    memory = nullptr;
    bytes = 0;
    width = height = 0;
    count = 0;
}

void CCanvasStagedTarget::BeginAreas(const DamageRect* areas, std::int32_t areaCount)
{
    count = 0;
    if (areaCount > MAX_DAMAGE_RECTS)
        areaCount = MAX_DAMAGE_RECTS;
    // Each rectangle after the last, at the next multiple of its own row. The rectangles are
    // disjoint and inside the canvas, so they hold at most the canvas's pixels, and each
    // alignment skips less than a row of the canvas: StagingBytes holds them all.
    std::size_t cursor = 0;
    for (std::int32_t i = 0; i < areaCount; ++i) {
        listed[i] = -1;
        DamageRect d = ScaleRect(areas[i], scale);
        if (memory == nullptr || !ClipRect(d, width, height))
            continue;
        const std::size_t row = 4 * static_cast<std::size_t>(d.right - d.left);
        const std::size_t at = (cursor + row - 1) / row * row;
        const std::size_t end = at + row * static_cast<std::size_t>(d.bottom - d.top);
        if (end > bytes)
            continue;  // only when the rectangles overlap, which a frame's never do
        cursor = end;
        listed[i] = count;
        rects[count] = d;
        offsets[count] = static_cast<std::int32_t>(at);
        ++count;
    }
    for (std::int32_t i = areaCount; i < MAX_DAMAGE_RECTS; ++i)
        listed[i] = -1;
}

void CCanvasStagedTarget::WriteAreaRow(std::int32_t area, std::int32_t y, const std::uint8_t* bgr)
{
    if (area < 0 || area >= MAX_DAMAGE_RECTS || listed[area] < 0)
        return;
    const std::int32_t k = listed[area];
    const DamageRect& d = rects[k];
    // The device rows of picture row y inside the rectangle.
    DamageRect r = ScaleRect(DamageRect{d.left, y, d.right, y + 1}, scale);
    r.left = d.left;
    r.right = d.right;
    if (!IntersectRect(r, d, r))
        return;
    const std::ptrdiff_t stride = 4 * static_cast<std::ptrdiff_t>(d.right - d.left);
    std::uint8_t* const at = memory + offsets[k] + static_cast<std::ptrdiff_t>(r.top - d.top) * stride;
    if (scale == 1) {
        ConvertRow(bgr + 3 * r.left, at, r.right - r.left, wordwise);
        return;
    }
    scaled_rows::ScaleRect<4>(scale, r, at, stride, [&](int, int x, int n, std::uint8_t* out) {
        ConvertRow(bgr + 3 * x, out, n, wordwise);
    });
}
