#include "image/mono_image.h"

#include <cstdlib>
#include <cstring>

CMonoImage::CMonoImage() : planeWidth(0), planeHeight(0), planeStride(0), bits(nullptr) {}

CMonoImage::~CMonoImage()
{
    Destroy();
}

std::int32_t CMonoImage::Create(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    Destroy();
    // Widened so that no width overflows; a buffer whose rows could not all be addressed
    // with a 32-bit offset is refused like a failed allocation.
    const std::int64_t stride = (static_cast<std::int64_t>(width) + 7) / 8;
    const std::int64_t size = stride * height;
    planeWidth = width;
    planeStride = static_cast<std::int32_t>(stride);
    planeHeight = height;
    if (size > INT32_MAX)
        return 0;
    bits = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (bits == nullptr)
        return 0;
    std::memset(bits, 0, static_cast<std::size_t>(size));
    return 1;
}

void CMonoImage::Destroy()
{
    std::free(bits);
    bits = nullptr;
}
