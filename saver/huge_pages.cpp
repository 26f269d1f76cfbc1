#include "saver/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

#include "image/dib_image.h"

void PreferHugePages(void* buffer, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    const std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (start + bytes) & ~(huge - 1);
    if (buffer == nullptr || first >= end)
        return;
    void* const at = reinterpret_cast<void*>(first);
    madvise(at, end - first, MADV_HUGEPAGE);
#if defined(MADV_COLLAPSE)
    // The pages are already there (the buffer was cleared when it was made): collapse them now
    // rather than when the kernel's background scan comes by.
    madvise(at, end - first, MADV_COLLAPSE);
#endif
#else
    (void)buffer;
    (void)bytes;
#endif
}

void PreferHugePages(const CDibImage& picture)
{
    PreferHugePages(picture.GetBits(),
                    static_cast<std::size_t>(picture.GetStride()) * picture.GetHeight());
}
