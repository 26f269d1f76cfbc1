#pragma once
// A fingerprint of a picture's pixels, independent of row order and padding: FNV-1a 64 over the
// bytes red, green, blue of every pixel, top row first. The same function serves the core, the
// renderer's PNG files, the X11 saver's window and the Windows saver's screen.
#include <cstdint>
#include <cstddef>

#include "image/dib_image.h"

inline std::uint64_t HashRgb(std::uint64_t hash, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::uint8_t bytes[3] = {r, g, b};
    for (std::uint8_t v : bytes) {
        hash ^= v;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

const std::uint64_t kHashStart = 0xcbf29ce484222325ull;

// Hash of a 24-bit CDibImage (bottom-up BGR rows).
inline std::uint64_t HashImage(const CDibImage& image)
{
    std::uint64_t hash = kHashStart;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetLinePtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            hash = HashRgb(hash, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    return hash;
}
