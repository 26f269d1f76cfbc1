#include "wayland/picture_layout.h"

#include <cstdint>

#include "convert/picture_scale.h"

namespace {

// Far past any real desktop, and small enough that a picture rectangle stays in an int.
const std::int64_t kMaxLayoutPixels = 1 << 20;
// A picture pixel common to all outputs is taken when it is at most this many times the block an
// output's own scale gives (scales 1 and 1.5: 2 x 2 and 3 x 3); a larger one (scales 1 and 1.25
// would need 4 x 4 and 5 x 5) would make the spirals far larger than intended.
const int kMaxBlockOverOwn = 3;
// Fractional scales come in 120ths at the finest (wp_fractional_scale_v1).
const std::int64_t kFactorDenominator = 120;

// A factor as the fraction device / logical, both positive.
struct Factor {
    std::int64_t device, logical;
};

// The output's scale as the compositor set it. A fractional scale reaches us only through sizes
// rounded to whole logical pixels (sway gives a 1366x768 output at 1.5 a logical width of 910, so
// 1366 / 910 is 1.5011): the simplest fraction with which the logical size is the device size
// to within one logical pixel, on both axes, is taken for it.
Factor OutputFactor(const OutputGeometry& o)
{
    const int scale = o.scale < 1 ? 1 : o.scale;
    if (o.deviceWidth <= 0 || o.width <= 0 || o.deviceHeight <= 0 || o.height <= 0)
        return Factor{scale, 1};
    const std::int64_t dw = o.deviceWidth, lw = o.width, dh = o.deviceHeight, lh = o.height;
    for (std::int64_t q = 1; q <= kFactorDenominator; ++q) {
        const std::int64_t p = (2 * dw * q + lw) / (2 * lw);  // dw / lw * q, rounded
        const auto near = [p, q](std::int64_t device, std::int64_t logical) {
            const std::int64_t off = device * q - logical * p;
            return (off < 0 ? -off : off) < p;
        };
        if (p > 0 && near(dw, lw) && near(dh, lh))
            return Factor{p, q};
    }
    return Factor{dw, lw};
}

int DeviceExtent(int logical, int device, int scale)
{
    return device > 0 ? device : logical * (scale < 1 ? 1 : scale);
}

// The block its own scale gives an output: 2 for scale 2, 1 for 1.5 (PictureScaleForFactor).
int OwnBlock(const Factor& f)
{
    return PictureScaleForFactor(static_cast<double>(f.device) / f.logical);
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
    if (count == 0)
        return true;
    std::vector<Factor> factors;
    for (int i = 0; i < count; ++i)
        factors.push_back(OutputFactor(outputs[i]));
    // r = rDevice / rLogical picture pixels per logical pixel, the same on every output, and
    // each output's block.
    std::int64_t rDevice = 0, rLogical = 1;
    std::vector<int> blocks(count, 0);
    if (scale == 0) {
        // At most what each output's own block gives, and as much of it as keeps every block
        // whole: the outputs' own blocks where they agree.
        for (int k = 0; k < count; ++k)
            for (int block = 1; block <= MAX_PICTURE_SCALE; ++block) {
                const std::int64_t d = factors[k].device, l = factors[k].logical * block;
                bool fits = true;
                for (int i = 0; i < count && fits; ++i) {
                    const Factor& f = factors[i];
                    // d / l <= f / own, and a whole block on it, no more than kMaxBlockOverOwn
                    // times its own.
                    const int own = OwnBlock(f), at = BlockAt(f, d, l);
                    fits = d * f.logical * own <= f.device * l && at != 0 &&
                           at <= own * kMaxBlockOverOwn;
                }
                if (fits && (rDevice == 0 || d * rLogical > rDevice * l)) {
                    rDevice = d;
                    rLogical = l;
                }
            }
        for (int i = 0; i < count && rDevice != 0; ++i)
            blocks[i] = BlockAt(factors[i], rDevice, rLogical);
    }
    if (rDevice == 0) {
        // -scale N, or scales no one picture pixel fits whole: each output draws whole blocks of
        // its own (N, or its own scale's), and the picture is at the smallest rate they give.
        // Each output's part begins at its place in the layout; where the rates differ, an
        // output of a finer one shows a little more than its share, overlapping its neighbour's,
        // so that no output is ever short of picture.
        for (int i = 0; i < count; ++i) {
            const Factor& f = factors[i];
            blocks[i] = scale > 0 ? scale : OwnBlock(f);
            const std::int64_t d = f.device, l = f.logical * blocks[i];
            if (rDevice == 0 || d * rLogical < rDevice * l) {
                rDevice = d;
                rLogical = l;
            }
        }
        // -scale auto: at that rate an output may take a larger whole block than its own
        // (f / r rounded down), which shows less beyond its share.
        for (int i = 0; i < count && scale == 0; ++i) {
            const std::int64_t block =
                factors[i].device * rLogical / (factors[i].logical * rDevice);
            blocks[i] = block > MAX_PICTURE_SCALE ? MAX_PICTURE_SCALE : static_cast<int>(block);
        }
    }
    std::int64_t left = outputs[0].x, top = outputs[0].y;
    for (int i = 1; i < count; ++i) {
        left = outputs[i].x < left ? outputs[i].x : left;
        top = outputs[i].y < top ? outputs[i].y : top;
    }
    std::int64_t width = 0, height = 0;
    for (int i = 0; i < count; ++i) {
        const OutputGeometry& o = outputs[i];
        OutputPlacement p;
        p.block = blocks[i];
        // Positions in device pixels of r times the block (the output's factor, where the
        // picture fits it whole); a fractional one at an odd position rounds down.
        const std::int64_t x = (o.x - left) * rDevice * p.block / rLogical;
        const std::int64_t y = (o.y - top) * rDevice * p.block / rLogical;
        const bool whole = o.deviceWidth <= 0 || (o.deviceWidth == o.width * o.scale &&
                                                  o.deviceHeight == o.height * o.scale);
        // Through a viewport the compositor draws the logical size at its factor: a buffer of
        // just that many pixels meets them one to one (1365 for sway's 910 at 1.5 on a
        // 1366-pixel mode, whose last column the compositor keeps).
        const Factor& f = factors[i];
        const std::int64_t w = whole ? DeviceExtent(o.width, o.deviceWidth, o.scale)
                                     : std::int64_t{o.width} * f.device / f.logical;
        const std::int64_t h = whole ? DeviceExtent(o.height, o.deviceHeight, o.scale)
                                     : std::int64_t{o.height} * f.device / f.logical;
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
