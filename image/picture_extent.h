#pragma once
// The picture's extent is signed 16-bit, as the Win32 shell stores it, so no frontend passes
// this. A screen or window larger than that is shown with the picture at its top-left corner and
// the rest black.
#include <cstdint>

const std::int32_t MAX_PICTURE_EXTENT = 32767;

// The picture's extent on an axis of a screen or window of this many pixels: 0 to
// MAX_PICTURE_EXTENT.
inline std::int16_t PictureExtent(int pixels)
{
    if (pixels < 0)
        return 0;
    return static_cast<std::int16_t>(pixels < MAX_PICTURE_EXTENT ? pixels : MAX_PICTURE_EXTENT);
}
