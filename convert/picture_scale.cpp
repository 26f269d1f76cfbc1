/*
 * Turns a desktop factor or DPI into a whole block size, and device pixels into picture pixels.
 */
#include "convert/picture_scale.h"

int PictureScaleForFactor(double factor)
{
    if (!(factor >= 1.75))  // also a NaN
        return 1;
    if (factor >= MAX_PICTURE_SCALE)
        return MAX_PICTURE_SCALE;
    return static_cast<int>(factor + 0.25);
}

int PictureScaleForDpi(double dpi)
{
    return dpi > 0 ? PictureScaleForFactor(dpi / 96.0) : 1;
}

int ScaledExtent(int pixels, int scale)
{
    if (pixels <= 0)
        return 0;
    if (scale <= 1)
        return pixels;
    // Adding scale - 1 before dividing could overflow near INT_MAX.
    return pixels / scale + (pixels % scale != 0 ? 1 : 0);
}
