#pragma once
// The picture as the saver shows it at a picture scale, the plain way: device pixel (x, y) is
// picture pixel (x / scale, y / scale), so each picture pixel is a scale x scale block from the
// top-left corner, and the last blocks are cut where the device area ends.
#include <cstdint>

#include "frame_hash.h"
#include "image/dib_image.h"

// The picture's bytes (blue, green, red) shown at device pixel (x, y).
inline const std::uint8_t* ScaledPixel(const CDibImage& picture, int scale, int x, int y)
{
    return picture.GetLinePtr(y / scale) + 3 * (x / scale);
}

// The fingerprint of tests/frame_hash.h over the device area of width x height pixels that shows
// the picture at the scale.
inline std::uint64_t HashScaledImage(const CDibImage& picture, int scale, int width, int height)
{
    std::uint64_t hash = kHashStart;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = ScaledPixel(picture, scale, x, y);
            hash = HashRgb(hash, pixel[2], pixel[1], pixel[0]);
        }
    }
    return hash;
}
