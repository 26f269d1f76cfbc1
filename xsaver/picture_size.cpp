#include "xsaver/picture_size.h"

#include "image/dib_image.h"
#include "spiral/animation.h"

std::string WindowTooLargeMessage(int width, int height)
{
    if (CDibImage::FitsSize(PictureExtent(width), PictureExtent(height), 24))
        return "";
    return "the window (" + std::to_string(width) + "x" + std::to_string(height) +
           ") is too large: a picture holds at most 2 GiB";
}
