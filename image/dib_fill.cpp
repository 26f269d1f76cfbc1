// The fill primitives of CDibImage: solid and additive spans, the solid rectangle and the additive
// Gouraud-shaded quadrilateral. All arithmetic is integer, every division truncates toward zero,
// and every interpolation forms its product before it divides.
//
// Arguments may be any int32. Where differences between coordinates stay within 32767 (far beyond
// anything the animation passes) the sums and products are exact in 32 bits and are computed that
// way; larger shapes are computed with 64-bit intermediates so that nothing overflows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/dib_image.h"

#include "image/block_mask.h"
#include "image/flat_quad.h"
#include "image/saturating_add.h"

using namespace tovan_fill;

namespace {

// Additive writes take channels 0..255; anything else is brought into that range first, so that
// no sum or product can overflow.
std::int32_t ClampChannel(std::int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void AddSaturated(std::uint8_t& byte, std::int32_t value)
{
    const std::int32_t sum = byte + value;
    byte = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

// The ramp for columns left..right of a span whose ends are x0 and x1 (x0 != x1), with one
// running product per channel. Wide is int32_t when every product fits in 32 bits, else int64_t.
template <typename Wide>
void AddRamp(std::uint8_t* p, std::int32_t left, std::int32_t right, std::int32_t x0, std::int32_t x1,
             const std::int32_t from[3], const std::int32_t to[3])
{
    const Wide d = static_cast<Wide>(static_cast<Wide>(x1) - x0);
    const Wide t = static_cast<Wide>(static_cast<Wide>(left) - x0);
    Wide product[3];
    Wide diff[3];
    for (int c = 0; c < 3; ++c) {
        diff[c] = static_cast<Wide>(to[c] - from[c]);
        product[c] = diff[c] * t;
    }
    // Channel order in the row is blue, green, red; from/to hold red, green, blue.
    for (std::int32_t x = left; x <= right; ++x, p += 3) {
        AddSaturated(p[2], from[0] + static_cast<std::int32_t>(product[0] / d));
        AddSaturated(p[1], from[1] + static_cast<std::int32_t>(product[1] / d));
        AddSaturated(p[0], from[2] + static_cast<std::int32_t>(product[2] / d));
        for (int c = 0; c < 3; ++c)
            product[c] += diff[c];
    }
}

// One row of a quadrilateral: the outermost crossings of its edges with row y and their colours.
// Wide is int32_t when every coordinate difference is within 32767, else int64_t (with the
// corners already clamped so that the crossings fit in 32 bits).
template <typename Wide>
bool QuadRowEnds(const std::int32_t* xs, const std::int32_t* ys, const std::int32_t (*rgb)[3],
                 std::int32_t y, std::int32_t& left, std::int32_t& right,
                 std::int32_t leftColor[3], std::int32_t rightColor[3])
{
    left = INT32_MAX;
    right = -INT32_MAX;
    for (int e = 0; e < 4; ++e) {
        const int a = e;
        const int b = (e + 1) & 3;
        const Wide ya = ys[a];
        const Wide yb = ys[b];
        if (ya == yb)
            continue;
        const Wide dyA = static_cast<Wide>(y - ya);
        const Wide dyB = static_cast<Wide>(y - yb);
        // Strictly above or strictly below both corners: the signs agree and neither is zero.
        if ((dyA > 0 && dyB > 0) || (dyA < 0 && dyB < 0))
            continue;
        const Wide xa = xs[a];
        const Wide xb = xs[b];
        const std::int32_t crossing = static_cast<std::int32_t>(xa + ((xb - xa) * dyA) / (yb - ya));
        const bool newLeft = crossing < left;
        const bool newRight = crossing > right;
        if (!newLeft && !newRight)
            continue;
        const Wide da = dyA < 0 ? -dyA : dyA;
        const Wide db = dyB < 0 ? -dyB : dyB;
        std::int32_t color[3];
        for (int c = 0; c < 3; ++c) {
            // Equal corner channels interpolate to themselves exactly; skip the division.
            color[c] = rgb[a][c] == rgb[b][c]
                ? rgb[a][c]
                : static_cast<std::int32_t>((da * rgb[b][c] + db * rgb[a][c]) / (da + db));
        }
        if (newLeft) {
            left = crossing;
            std::memcpy(leftColor, color, sizeof color);
        }
        if (newRight) {
            right = crossing;
            std::memcpy(rightColor, color, sizeof color);
        }
    }
    return left <= right;
}

}  // namespace

std::uint8_t* CDibImage::ClipSpan(std::int32_t x0, std::int32_t x1, std::int32_t y,
                                  std::int32_t& left, std::int32_t& right) const
{
    if (depth != 24)
        return nullptr;
    std::uint8_t* row = GetLinePtr(y);
    if (row == nullptr)
        return nullptr;
    left = x0 < x1 ? x0 : x1;
    if (left >= width)
        return nullptr;
    if (left < 0)
        left = 0;
    right = x0 < x1 ? x1 : x0;
    if (right < 0)
        return nullptr;
    if (right >= width)
        right = width - 1;
    if (left > right)
        return nullptr;  // only on an image 0 pixels wide
    return row + 3 * left;
}

void CDibImage::FillSpan(std::int32_t x0, std::int32_t x1, std::int32_t y,
                         std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::int32_t left, right;
    std::uint8_t* p = ClipSpan(x0, x1, y, left, right);
    if (p == nullptr)
        return;
    const std::size_t count = static_cast<std::size_t>(right - left + 1);
    if (red == green && green == blue) {
        std::memset(p, red, 3 * count);  // grey, black above all: every byte is the same
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
}

void CDibImage::AddGradientSpan(std::int32_t x0, std::int32_t x1, std::int32_t y,
                                std::int32_t red0, std::int32_t green0, std::int32_t blue0,
                                std::int32_t red1, std::int32_t green1, std::int32_t blue1)
{
    std::int32_t left, right;
    std::uint8_t* p = ClipSpan(x0, x1, y, left, right);
    if (p == nullptr)
        return;
    const std::int32_t from[3] = {ClampChannel(red0), ClampChannel(green0), ClampChannel(blue0)};
    const std::int32_t to[3] = {ClampChannel(red1), ClampChannel(green1), ClampChannel(blue1)};

    if (x0 == x1) {
        AddSaturated(p[2], (from[0] + to[0]) / 2);
        AddSaturated(p[1], (from[1] + to[1]) / 2);
        AddSaturated(p[0], (from[2] + to[2]) / 2);
        return;
    }
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) {
        // One colour along the whole span (every triangle of the animation): the ramp would add
        // the same value to every pixel, so skip its divisions.
        ColorPattern pattern;
        MakePattern(from, pattern);
        AddConstant(p, right - left + 1, pattern);
        return;
    }
    // Channel differences are at most 255, and |t| <= |x1 - x0| for every drawn column, so the
    // products fit in 32 bits while the ends are less than 2^23 apart.
    const std::int64_t span = static_cast<std::int64_t>(x1) - x0;
    if (span > -(1 << 23) && span < (1 << 23))
        AddRamp<std::int32_t>(p, left, right, x0, x1, from, to);
    else
        AddRamp<std::int64_t>(p, left, right, x0, x1, from, to);
}

void CDibImage::AddGouraudQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                               COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4)
{
    std::int32_t xs[4] = {x1, x2, x3, x4};
    std::int32_t ys[4] = {y1, y2, y3, y4};
    std::int32_t firstRow, lastRow;
    bool exact32;
    if (!ClipQuadRows(xs, ys, width, height, firstRow, lastRow, exact32))
        return;

    std::int32_t rgb[4][3];
    SplitColor(c1, rgb[0][0], rgb[0][1], rgb[0][2]);
    SplitColor(c2, rgb[1][0], rgb[1][1], rgb[1][2]);
    SplitColor(c3, rgb[2][0], rgb[2][1], rgb[2][2]);
    SplitColor(c4, rgb[3][0], rgb[3][1], rgb[3][2]);
    std::int32_t left, right, leftColor[3] = {0, 0, 0}, rightColor[3] = {0, 0, 0};
    for (std::int32_t y = firstRow; y <= lastRow; ++y) {
        const bool meets = exact32
            ? QuadRowEnds<std::int32_t>(xs, ys, rgb, y, left, right, leftColor, rightColor)
            : QuadRowEnds<std::int64_t>(xs, ys, rgb, y, left, right, leftColor, rightColor);
        if (meets)
            AddGradientSpan(left, right, y, leftColor[0], leftColor[1], leftColor[2],
                            rightColor[0], rightColor[1], rightColor[2]);
    }
}

void CDibImage::AddFlatQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                            COLORREF color, CBlockMask* written)
{
    FlatQuad quad;
    const std::int32_t xs[4] = {x1, x2, x3, x4};
    const std::int32_t ys[4] = {y1, y2, y3, y4};
    if (!SetUpFlatQuad(*this, xs, ys, color, quad))
        return;
    for (std::int32_t y = quad.firstRow; y <= quad.lastRow; ++y) {
        std::int32_t left, right;
        if (!NextFlatQuadRow(quad, y, width, left, right))
            continue;
        std::uint8_t* row = GetBits() + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
        AddConstantInRow(row, left, right - left + 1, width, quad.pattern);
        if (written != nullptr)
            written->Mark(y, left, right);
    }
}

void CDibImage::FillRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                         std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    std::int32_t top = y0 < y1 ? y0 : y1;
    if (top >= GetHeight())
        return;
    std::int32_t bottom = y0 < y1 ? y1 : y0;
    if (bottom < 0)
        return;
    if (top < 0)
        top = 0;
    if (bottom >= GetHeight())
        bottom = GetHeight() - 1;
    if (top > bottom)
        return;
    for (std::int32_t y = top; y <= bottom; ++y)
        FillSpan(x0, x1, y, red, green, blue);
}
