#pragma once
// The row renderer's target in the core's own layout: a 24-bit bottom-up picture of blue, green,
// red (CDibImage), at a picture scale, each device pixel (X, Y) showing picture pixel
// (X / scale, Y / scale). At scale 1 on an image of the extent it holds what DrawSpiral draws.
#include <cstdint>

#include "image/row_target.h"

class CDibImage;

class CBgrTarget : public CRowTarget {
public:
    CBgrTarget();
    // Binds the target to a 24-bit image with storage (the device pixels) at a scale of 1 to
    // MAX_PICTURE_SCALE; nothing is written into any other.
    void Bind(CDibImage& image, int scale);
    void Unbind();
    void WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left, std::int32_t right) override;

private:
    CDibImage* image;
    int scale;
    // At scale 1, the image's row 0 and its extent, read once at Bind: a row's runs are then
    // clipped and copied with no scaling and no call for the row's address.
    std::uint8_t* topRow;
    std::ptrdiff_t stride;
    std::int32_t width, height;
};
