/*
 * Works out each axis alone, from device pixels to picture side to pixels covered, then lets the
 * 24-bit image's size check decide.
 */
#include "convert/picture_fit.h"

#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "image/picture_extent.h"

namespace {

int PictureSide(int pixels, int scale)
{
    return PictureExtent(ScaledExtent(pixels, scale));
}

int CoveredSide(int pixels, int picture, int scale)
{
    // Rounding up can overshoot the device, even past int: 1921 pixels at scale 2 give 961,
    // covering 1922, cut to 1921 below.
    const long long covered = static_cast<long long>(picture) * scale;
    return covered < pixels ? static_cast<int>(covered) : pixels;
}

}  // namespace

bool FitPicture(int width, int height, int scale, PictureFit& fit)
{
    // Clears sizes and reason left in a reused fit; a bad scale returns with zero sizes.
    fit = PictureFit();
    if (scale < 1 || scale > MAX_PICTURE_SCALE) {
        fit.tooLarge = "the picture scale " + std::to_string(scale) + " is not 1 to " +
                       std::to_string(MAX_PICTURE_SCALE);
        return false;
    }
    fit.pictureWidth = PictureSide(width, scale);
    fit.pictureHeight = PictureSide(height, scale);
    fit.deviceWidth = CoveredSide(width, fit.pictureWidth, scale);
    fit.deviceHeight = CoveredSide(height, fit.pictureHeight, scale);
    if (CDibImage::FitsSize(fit.pictureWidth, fit.pictureHeight, 24))
        return true;
    // The sizes computed above stay in fit on this failure.
    fit.tooLarge = "the window (" + std::to_string(width) + "x" + std::to_string(height) +
                   ") is too large: a picture holds at most 2 GiB";
    return false;
}
