/*
 * Places outputs of differing scales, or a single window, on one shared picture. Each output
 * becomes a fraction of device over logical pixels; LayOutPicture then settles one ratio r of
 * picture pixels per logical pixel, and each output's block follows as its factor divided by r.
 * Ratios stay integer fractions and are compared by cross-multiplying, so a block counts as whole
 * only when it is exactly so. Sizes are worked out in 64 bits and narrowed to int only after the
 * limit check.
 */
#include "wayland/picture_layout.h"

#include <cstdint>
#include <cstdio>

#include "convert/picture_scale.h"

namespace {

// Far past any real desktop, and small enough that a picture rectangle stays in an int.
const std::int64_t kMaxLayoutPixels = 1 << 20;

// A factor as the fraction device / logical, both positive.
struct Factor {
    std::int64_t device, logical;
};

// A known device width gives the exact factor, 2560 over 2048 being 1.25; without one the integer
// scale stands in, at least 1. Both terms stay positive, which the divisions further on rely on.
Factor OutputFactor(const OutputGeometry& o)
{
    const int scale = o.scale < 1 ? 1 : o.scale;
    if (o.deviceWidth > 0 && o.width > 0)
        return Factor{o.deviceWidth, o.width};
    return Factor{scale, 1};
}

int DeviceExtent(int logical, int device, int scale)
{
    return device > 0 ? device : logical * (scale < 1 ? 1 : scale);
}

std::string FactorText(const Factor& f)
{
    if (f.device % f.logical == 0)
        return std::to_string(f.device / f.logical);
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f.device) / f.logical);
    return text;
}

// The block an output of factor f takes at r = rDevice / rLogical picture pixels per logical
// pixel, f / r; 0 when it is not a whole number from 1 to MAX_PICTURE_SCALE.
int BlockAt(const Factor& f, std::int64_t rDevice, std::int64_t rLogical)
{
    // Dividing f by r is multiplying by r's inverse: f = 3/2 with r = 3/4 gives 12 / 6, block 2,
    // while r = 1 gives 3 / 2 and so 0.
    const std::int64_t num = f.device * rLogical, den = f.logical * rDevice;
    if (num % den != 0)
        return 0;
    const std::int64_t block = num / den;
    return block >= 1 && block <= MAX_PICTURE_SCALE ? static_cast<int>(block) : 0;
}

}  // namespace

bool LayOutPicture(const OutputGeometry* outputs, int count, int scale, PictureLayout& layout,
                   std::string& error)
{
    layout = PictureLayout();
    // Must come before outputs[0] and factors[0] are read.
    if (count == 0)
        return true;
    std::vector<Factor> factors;
    for (int i = 0; i < count; ++i)
        factors.push_back(OutputFactor(outputs[i]));
    // r = rDevice / rLogical picture pixels per logical pixel, the same on every output.
    std::int64_t rDevice = 0, rLogical = 1;
    if (scale > 0) {
        for (int i = 1; i < count; ++i)
            if (factors[i].device * factors[0].logical != factors[0].device * factors[i].logical) {
                error = "-scale " + std::to_string(scale) + " needs every output at one scale " +
                        "(here " + FactorText(factors[0]) + " and " + FactorText(factors[i]) +
                        "); -scale auto shows each at its own";
                return false;
            }
        rDevice = factors[0].device;
        // Dividing the common factor by scale makes BlockAt return scale itself on every output,
        // or 0 when it is above MAX_PICTURE_SCALE.
        rLogical = factors[0].logical * scale;
    } else {
        // At most what each output's own block gives, and as much of it as keeps every block
        // whole: the outputs' own blocks where they agree.
        for (int k = 0; k < count; ++k)
            for (int block = 1; block <= MAX_PICTURE_SCALE; ++block) {
                // Candidate r is output k's factor over a block size, since r has to be of that
                // form for k's block to be whole. With factors 1 and 3/2 whose own blocks are both
                // 1, r = 1 fails as 3/2 is no whole block; r = 1/2 fits, with blocks 2 and 3, if
                // the maximum allows 3.
                const std::int64_t d = factors[k].device, l = factors[k].logical * block;
                bool fits = true;
                for (int i = 0; i < count && fits; ++i) {
                    const Factor& f = factors[i];
                    const int own =
                        PictureScaleForFactor(static_cast<double>(f.device) / f.logical);
                    // d / l <= f / own, and a whole block on it.
                    fits = d * f.logical * own <= f.device * l && BlockAt(f, d, l) != 0;
                }
                // The largest fitting r wins, which keeps the most detail; rDevice stays 0 until
                // something fits.
                if (fits && (rDevice == 0 || d * rLogical > rDevice * l)) {
                    rDevice = d;
                    rLogical = l;
                }
            }
        if (rDevice == 0) {
            error = "no picture scale shows these outputs' scales exactly";
            return false;
        }
    }
    // Output positions may be negative or start anywhere; subtracting the smallest puts the
    // layout's corner at 0, 0.
    std::int64_t left = outputs[0].x, top = outputs[0].y;
    for (int i = 1; i < count; ++i) {
        left = outputs[i].x < left ? outputs[i].x : left;
        top = outputs[i].y < top ? outputs[i].y : top;
    }
    std::int64_t width = 0, height = 0;
    for (int i = 0; i < count; ++i) {
        const OutputGeometry& o = outputs[i];
        const Factor& f = factors[i];
        OutputPlacement p;
        p.block = BlockAt(f, rDevice, rLogical);
        // Reached only with a given scale: the automatic search accepts no r that leaves an output
        // without a block.
        if (p.block == 0) {
            error = "-scale " + std::to_string(scale) + " cannot be shown exactly on an output " +
                    "of scale " + FactorText(f);
            return false;
        }
        // Positions in device pixels of this output's factor; a fractional factor at an odd
        // position rounds down.
        const std::int64_t x = (o.x - left) * f.device / f.logical;
        const std::int64_t y = (o.y - top) * f.device / f.logical;
        const std::int64_t w = DeviceExtent(o.width, o.deviceWidth, o.scale);
        const std::int64_t h = DeviceExtent(o.height, o.deviceHeight, o.scale);
        // Rounded up, so a last block that is only partly on the output still has its picture
        // pixel: an edge at 1921 with block 2 needs 961.
        const std::int64_t right = (x + w + p.block - 1) / p.block;
        const std::int64_t bottom = (y + h + p.block - 1) / p.block;
        if (x + w > kMaxLayoutPixels * MAX_PICTURE_SCALE ||
            y + h > kMaxLayoutPixels * MAX_PICTURE_SCALE || right > kMaxLayoutPixels ||
            bottom > kMaxLayoutPixels) {
            width = right > width ? right : width;
            height = bottom > height ? bottom : height;
            error = "the outputs' layout is too large: " + std::to_string(width) + "x" +
                    std::to_string(height) + " pixels";
            return false;
        }
        width = right > width ? right : width;
        height = bottom > height ? bottom : height;
        p.device = PictureRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                               static_cast<int>(h)};
        // An integer buffer scale will do only if it yields the device size exactly in both
        // directions, or if that size is unknown. A 2048 wide output of scale 2 with 2560 device
        // pixels fails, as 4096 differs, and takes a viewport with buffer scale 1.
        const bool whole = o.deviceWidth <= 0 || (o.deviceWidth == o.width * o.scale &&
                                                  o.deviceHeight == o.height * o.scale);
        p.viewport = !whole;
        p.bufferScale = whole ? (o.scale < 1 ? 1 : o.scale) : 1;
        p.logicalWidth = o.width;
        p.logicalHeight = o.height;
        layout.outputs.push_back(p);
    }
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    return true;
}

// A window has only an integer output scale and starts at 0, 0, so it needs no search for a ratio.
// When it is too large, the picture sizes are left untouched.
bool PlaceWindow(int width, int height, int outputScale, int scale, OutputPlacement& placement,
                 int& pictureWidth, int& pictureHeight, std::string& error)
{
    const int s = outputScale < 1 ? 1 : outputScale;
    placement = OutputPlacement();
    placement.block = scale > 0 ? scale : PictureScaleForFactor(s);
    placement.bufferScale = s;
    placement.logicalWidth = width;
    placement.logicalHeight = height;
    // Widened before multiplying, so a huge window reaches the check below instead of overflowing
    // an int.
    const std::int64_t w = std::int64_t{width} * s, h = std::int64_t{height} * s;
    if (w > kMaxLayoutPixels || h > kMaxLayoutPixels) {
        error = "the window is too large: " + std::to_string(w) + "x" + std::to_string(h) +
                " pixels";
        return false;
    }
    placement.device = PictureRect{0, 0, static_cast<int>(w), static_cast<int>(h)};
    pictureWidth = ScaledExtent(static_cast<int>(w), placement.block);
    pictureHeight = ScaledExtent(static_cast<int>(h), placement.block);
    return true;
}
