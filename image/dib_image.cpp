/*
 * Stores a colour bitmap in the base's plane by asking for one 32 pixels wide per word of a row.
 * Depth, stride and extent are set only once that storage exists, and are zero otherwise.
 */
#include "image/dib_image.h"

#include <cstddef>

CDibImage g_frameImage;

CDibImage::CDibImage() : depth(0), stride(0), width(0), height(0) {}

CDibImage::~CDibImage()
{
    Destroy();
}

std::int32_t CDibImage::IsValidDepth(std::int32_t d)
{
    switch (d) {
    case 1: case 3: case 4: case 8: case 16: case 24: case 48:
        return 1;
    default:
        return 0;
    }
}

std::int64_t CDibImage::WordsPerRow(std::int32_t w, std::int32_t d)
{
    const std::int64_t wide = w;
    // Depth 3 pads each third of the row separately: width 33 takes 6 words, not the 4 that 99
    // bits would need.
    return d == 3 ? 3 * ((wide + 31) / 32) : (wide * d + 31) / 32;
}

std::int32_t CDibImage::FitsSize(std::int32_t w, std::int32_t h, std::int32_t d)
{
    if (!IsValidDepth(d) || w < 1 || h < 1)
        return 0;
    // The base plane is 32 pixels per word wide and holds rows x height bytes.
    const std::int64_t words = WordsPerRow(w, d);
    // The first test keeps 32 * words within 32 bits and, checked first, the byte product within
    // 64.
    return words <= INT32_MAX / 32 && 4 * words * h <= INT32_MAX;
}

std::int32_t CDibImage::Create(std::int32_t newWidth, std::int32_t newHeight, std::int32_t newDepth)
{
    if (!IsValidDepth(newDepth))
        return 0;
    // Placed after the depth check, which must leave the old picture intact, and before the size
    // check, whose failure must leave the image empty.
    Destroy();
    if (!FitsSize(newWidth, newHeight, newDepth))
        return 0;
    const std::int32_t n = static_cast<std::int32_t>(WordsPerRow(newWidth, newDepth));
    if (!CMonoImage::Create(32 * n, newHeight))
        return 0;
    depth = newDepth;
    stride = 4 * n;
    width = newWidth;
    height = newHeight;
    return 1;
}

void CDibImage::Destroy()
{
    CMonoImage::Destroy();
    depth = 0;
    stride = 0;
    width = 0;
    height = 0;
}

std::uint8_t* CDibImage::GetLinePtr(std::int32_t y) const
{
    if (y < 0 || y >= height)
        return nullptr;
    if (GetBits() == nullptr)
        return nullptr;
    return GetBits() + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
}
