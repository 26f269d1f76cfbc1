#include "wayland/picture_layout.h"

#include <cstdint>

#include "convert/picture_scale.h"

namespace {

// Far past any real desktop, and small enough that a picture rectangle stays in an int.
const std::int64_t kMaxLayoutPixels = 1 << 20;

}  // namespace

bool PictureFactor(const OutputGeometry* outputs, int count, int scale, int& factor,
                   std::string& error)
{
    factor = 0;
    for (int i = 0; i < count; ++i) {
        const int outputScale = outputs[i].scale < 1 ? 1 : outputs[i].scale;
        // wl_output's scale is whole, so the rounding of a desktop factor gives the scale itself
        // up to MAX_PICTURE_SCALE.
        const int wanted = scale == 0 ? PictureScaleForFactor(outputScale) : scale;
        if (outputScale % wanted != 0) {
            error = "-scale " + std::to_string(wanted) + " cannot be shown exactly on an output of " +
                    "scale " + std::to_string(outputScale) +
                    " (only a scale that divides the output's is)";
            return false;
        }
        const int f = outputScale / wanted;
        if (factor != 0 && f != factor) {
            error = "-scale " + std::to_string(wanted) +
                    " needs every output at the same scale; use -scale auto";
            return false;
        }
        factor = f;
    }
    if (factor == 0)
        factor = 1;
    return true;
}

bool LayOutPicture(const OutputGeometry* outputs, int count, int scale, PictureLayout& layout,
                   std::string& error)
{
    layout = PictureLayout();
    if (!PictureFactor(outputs, count, scale, layout.factor, error))
        return false;
    if (count == 0)
        return true;
    std::int64_t left = outputs[0].x, top = outputs[0].y;
    std::int64_t right = left + outputs[0].width, bottom = top + outputs[0].height;
    for (int i = 1; i < count; ++i) {
        const OutputGeometry& o = outputs[i];
        left = o.x < left ? o.x : left;
        top = o.y < top ? o.y : top;
        right = o.x + static_cast<std::int64_t>(o.width) > right ? o.x + std::int64_t{o.width} : right;
        bottom = o.y + static_cast<std::int64_t>(o.height) > bottom ? o.y + std::int64_t{o.height}
                                                                     : bottom;
    }
    const std::int64_t width = (right - left) * layout.factor;
    const std::int64_t height = (bottom - top) * layout.factor;
    if (width > kMaxLayoutPixels || height > kMaxLayoutPixels) {
        error = "the outputs' layout is too large: " + std::to_string(width) + "x" +
                std::to_string(height) + " pixels";
        return false;
    }
    layout.left = static_cast<int>(left);
    layout.top = static_cast<int>(top);
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    return true;
}

PictureRect OutputPictureRect(const OutputGeometry& output, const PictureLayout& layout)
{
    PictureRect r;
    r.x = (output.x - layout.left) * layout.factor;
    r.y = (output.y - layout.top) * layout.factor;
    r.width = output.width * layout.factor;
    r.height = output.height * layout.factor;
    return r;
}
