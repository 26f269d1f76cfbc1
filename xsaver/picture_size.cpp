/*
 * Runs FitPicture for each question about a window's size and returns one field of the result.
 */
#include "xsaver/picture_size.h"

#include "convert/picture_fit.h"

int WindowPictureExtent(int pixels, int scale)
{
    // Only the width result is read, so the height is just 1.
    PictureFit fit;
    FitPicture(pixels, 1, scale, fit);
    return fit.pictureWidth;
}

int WindowImageExtent(int pixels, int scale)
{
    PictureFit fit;
    FitPicture(pixels, 1, scale, fit);
    return fit.deviceWidth;
}

std::string WindowTooLargeMessage(int width, int height, int scale)
{
    PictureFit fit;
    FitPicture(width, height, scale, fit);
    return fit.tooLarge;
}
