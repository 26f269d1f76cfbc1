#include "convert/canvas_rgba.h"

#include <algorithm>
#include <cstring>

#include "image/dib_image.h"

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

void ConvertToCanvasRgba(const CDibImage& frame, const DamageRect& rect, std::uint8_t* dest,
                         int destStride)
{
    if (frame.GetDepth() != 24 || frame.GetLinePtr(0) == nullptr)
        return;
    const std::int32_t left = std::max<std::int32_t>(rect.left, 0);
    const std::int32_t top = std::max<std::int32_t>(rect.top, 0);
    const std::int32_t right = std::min(rect.right, frame.GetWidth());
    const std::int32_t bottom = std::min(rect.bottom, frame.GetHeight());
    if (left >= right)
        return;
    const bool wordwise = LittleEndianHost();
    for (std::int32_t y = top; y < bottom; ++y)
        ConvertRow(frame.GetLinePtr(y) + 3 * left,
                   dest + static_cast<std::ptrdiff_t>(y) * destStride + 4 * left, right - left,
                   wordwise);
}

void ConvertToCanvasRgba(const CDibImage& frame, std::uint8_t* dest, int destStride)
{
    ConvertToCanvasRgba(frame, DamageRect{0, 0, frame.GetWidth(), frame.GetHeight()}, dest,
                        destStride);
}
