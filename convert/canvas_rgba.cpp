#include "convert/canvas_rgba.h"

#include <algorithm>

#include "image/dib_image.h"

void ConvertToCanvasRgba(const CDibImage& frame, const DamageRect& rect, std::uint8_t* dest,
                         int destStride)
{
    if (frame.GetDepth() != 24 || frame.GetLinePtr(0) == nullptr)
        return;
    const std::int32_t left = std::max<std::int32_t>(rect.left, 0);
    const std::int32_t top = std::max<std::int32_t>(rect.top, 0);
    const std::int32_t right = std::min(rect.right, frame.GetWidth());
    const std::int32_t bottom = std::min(rect.bottom, frame.GetHeight());
    for (std::int32_t y = top; y < bottom; ++y) {
        const std::uint8_t* from = frame.GetLinePtr(y) + 3 * left;
        std::uint8_t* to = dest + static_cast<std::ptrdiff_t>(y) * destStride + 4 * left;
        for (std::int32_t x = left; x < right; ++x, from += 3, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
}

void ConvertToCanvasRgba(const CDibImage& frame, std::uint8_t* dest, int destStride)
{
    ConvertToCanvasRgba(frame, DamageRect{0, 0, frame.GetWidth(), frame.GetHeight()}, dest,
                        destStride);
}
