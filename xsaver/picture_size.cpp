#include "xsaver/picture_size.h"

#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "spiral/animation.h"

int WindowPictureExtent(int pixels, int scale)
{
    return PictureExtent(ScaledExtent(pixels, scale));
}

int WindowImageExtent(int pixels, int scale)
{
    const long long covered = static_cast<long long>(WindowPictureExtent(pixels, scale)) * scale;
    return covered < pixels ? static_cast<int>(covered) : pixels;
}

std::string WindowTooLargeMessage(int width, int height, int scale)
{
    if (CDibImage::FitsSize(WindowPictureExtent(width, scale), WindowPictureExtent(height, scale), 24))
        return "";
    return "the window (" + std::to_string(width) + "x" + std::to_string(height) +
           ") is too large: a picture holds at most 2 GiB";
}
