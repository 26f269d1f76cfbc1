#include "image/dib_image.h"

#include <cstddef>

CDibImage g_frameImage;

namespace {
std::uint64_t g_lastStorageId = 0;  // 64 bits: never wraps
}

CDibImage::CDibImage() : depth(0), stride(0), width(0), height(0), storageId(0) {}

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

std::int32_t CDibImage::Create(std::int32_t newWidth, std::int32_t newHeight, std::int32_t newDepth)
{
    if (!IsValidDepth(newDepth))
        return 0;
    // Words per row. Computed wide so that no width overflows; widths whose row would not fit
    // a 32-bit plane are refused below.
    const std::int64_t w = newWidth;
    const std::int64_t words = newDepth == 3 ? 3 * ((w + 31) / 32) : (w * newDepth + 31) / 32;
    Destroy();
    if (words < 1 || words > INT32_MAX / 32)
        return 0;
    const std::int32_t n = static_cast<std::int32_t>(words);
    if (!CMonoImage::Create(32 * n, newHeight))
        return 0;
    depth = newDepth;
    stride = 4 * n;
    width = newWidth;
    height = newHeight;
    storageId = ++g_lastStorageId;
    return 1;
}

void CDibImage::Destroy()
{
    CMonoImage::Destroy();
    depth = 0;
    stride = 0;
    width = 0;
    height = 0;
    storageId = 0;
}

std::uint8_t* CDibImage::GetLinePtr(std::int32_t y) const
{
    if (y < 0 || y >= height)
        return nullptr;
    if (GetBits() == nullptr)
        return nullptr;
    return GetBits() + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
}
