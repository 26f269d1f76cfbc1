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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One colour laid out as the bytes of a row, blue, green, red, repeated: 48 bytes hold a whole
// number of pixels and of 16-byte words, and the 16 more let a word start at any of the 48 phases.
struct ColorPattern {
    alignas(16) std::uint8_t bytes[64];
};

void MakePattern(const std::int32_t rgb[3], ColorPattern& pattern)
{
    for (int i = 0; i < 64; i += 3) {
        pattern.bytes[i] = static_cast<std::uint8_t>(rgb[2]);
        if (i + 1 < 64)
            pattern.bytes[i + 1] = static_cast<std::uint8_t>(rgb[1]);
        if (i + 2 < 64)
            pattern.bytes[i + 2] = static_cast<std::uint8_t>(rgb[0]);
    }
}

#if defined(__SSE2__)

// Adds the pattern's colour to `count` pixels with 16-byte saturating adds. The last 16 bytes are
// added from the pixels as they were before any write, and stored last, so a span that is not a
// whole number of words needs no byte loop and no byte is added twice.
void AddConstant(std::uint8_t* p, std::int32_t count, const ColorPattern& pattern)
{
    const std::size_t bytes = 3 * static_cast<std::size_t>(count);
    if (bytes >= 16) {
        const std::size_t tailAt = bytes - 16;
        const __m128i tail = _mm_adds_epu8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + tailAt)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.bytes + tailAt % 48)));
        const __m128i v0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.bytes));
        const __m128i v1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.bytes + 16));
        const __m128i v2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.bytes + 32));
        std::size_t i = 0;
        for (; i + 48 <= tailAt; i += 48) {
            __m128i* q = reinterpret_cast<__m128i*>(p + i);
            _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), v0));
            _mm_storeu_si128(q + 1, _mm_adds_epu8(_mm_loadu_si128(q + 1), v1));
            _mm_storeu_si128(q + 2, _mm_adds_epu8(_mm_loadu_si128(q + 2), v2));
        }
        if (i < tailAt) {
            __m128i* q = reinterpret_cast<__m128i*>(p + i);
            _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), v0));
            if (i + 16 < tailAt)
                _mm_storeu_si128(q + 1, _mm_adds_epu8(_mm_loadu_si128(q + 1), v1));
            if (i + 32 < tailAt)
                _mm_storeu_si128(q + 2, _mm_adds_epu8(_mm_loadu_si128(q + 2), v2));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + tailAt), tail);
        return;
    }
    if (bytes >= 8) {
        // 8 to 15 bytes: the first and the last 8, the last added from the bytes before any write.
        const std::size_t tailAt = bytes - 8;
        const __m128i tail = _mm_adds_epu8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + tailAt)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pattern.bytes + tailAt)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         _mm_adds_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pattern.bytes))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + tailAt), tail);
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned sum = p[i] + pattern.bytes[i];
        p[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
}

#else

// Adds the pattern's colour to `count` pixels, walking the bytes in blocks of 48 so that the
// compiler can use whatever wide saturating adds the target has.
void AddConstant(std::uint8_t* p, std::int32_t count, const ColorPattern& pattern)
{
    const int kBlock = 48;
    const std::size_t bytes = 3 * static_cast<std::size_t>(count);
    std::size_t i = 0;
    for (; i + kBlock <= bytes; i += kBlock) {
        for (int k = 0; k < kBlock; ++k) {
            const unsigned sum = p[i + k] + pattern.bytes[k];
            p[i + k] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
        }
    }
    for (int k = 0; i < bytes; ++i, ++k) {
        const unsigned sum = p[i] + pattern.bytes[k];
        p[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
}

#endif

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

// Clamps a corner coordinate of an oversized quadrilateral so that 64-bit products cannot
// overflow and every crossing column fits in 32 bits.
std::int32_t ClampFar(std::int32_t v)
{
    const std::int32_t limit = 1 << 29;
    return v < -limit ? -limit : (v > limit ? limit : v);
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
    std::int32_t minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < 4; ++i) {
        if (xs[i] < minX) minX = xs[i];
        if (xs[i] > maxX) maxX = xs[i];
        if (ys[i] < minY) minY = ys[i];
        if (ys[i] > maxY) maxY = ys[i];
    }
    if (minY >= height || maxY < 0 || minX >= width || maxX < 0)
        return;
    const std::int32_t firstRow = minY < 0 ? 0 : minY;
    const std::int32_t lastRow = maxY >= height ? height - 1 : maxY;
    if (firstRow > lastRow)
        return;  // only on an image without rows

    std::int32_t rgb[4][3];
    SplitColor(c1, rgb[0][0], rgb[0][1], rgb[0][2]);
    SplitColor(c2, rgb[1][0], rgb[1][1], rgb[1][2]);
    SplitColor(c3, rgb[2][0], rgb[2][1], rgb[2][2]);
    SplitColor(c4, rgb[3][0], rgb[3][1], rgb[3][2]);

    const bool exact32 = static_cast<std::int64_t>(maxX) - minX <= 32767 &&
                         static_cast<std::int64_t>(maxY) - minY <= 32767;
    if (!exact32) {
        for (int i = 0; i < 4; ++i) {
            xs[i] = ClampFar(xs[i]);
            ys[i] = ClampFar(ys[i]);
        }
    }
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

namespace {

// One edge of a one-colour quadrilateral, walked row by row over rows first..last. Its crossing
// with row y is xa + ((xb - xa) * (y - ya)) / (yb - ya), truncated toward zero; with t = |y - ya|
// and D = |yb - ya| that is xa + sign(xb - xa) * floor(|xb - xa| * t / D), whose floor is kept as
// a quotient and a remainder that each row advances without a division. When t falls as y grows
// (ya below yb on screen) the remainder is kept mirrored, D - 1 - r, so both directions step alike.
struct EdgeWalk {
    std::int32_t first, last;  // the rows it meets, within the quadrilateral's rows
    std::int32_t x;            // the crossing with the current row
    std::int32_t remainder;    // below denominator
    std::int32_t denominator;  // D, at most 2^30
    std::int32_t step;         // added to x every row, with carry once more when remainder wraps
    std::int32_t carry;
    std::int32_t fraction;     // |xb - xa| mod D, added to remainder every row
};

// Sets up the edge a -> b for the rows first..last (first <= last, both within the edge's rows).
// Corners are either within 32767 of each other or clamped to +-2^29, so every value fits.
void StartEdge(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb,
               std::int32_t first, std::int32_t last, EdgeWalk& edge)
{
    const std::int64_t dx = static_cast<std::int64_t>(xb) - xa;
    const std::int64_t run = dx < 0 ? -dx : dx;
    const std::int64_t denominator = yb > ya ? static_cast<std::int64_t>(yb) - ya : static_cast<std::int64_t>(ya) - yb;
    const std::int64_t t = first > ya ? static_cast<std::int64_t>(first) - ya : static_cast<std::int64_t>(ya) - first;
    const std::int64_t product = run * t;
    const std::int64_t quotient = product / denominator;
    const std::int64_t remainder = product % denominator;
    const std::int32_t sign = dx < 0 ? -1 : 1;
    const std::int32_t whole = static_cast<std::int32_t>(run / denominator);
    edge.first = first;
    edge.last = last;
    edge.x = static_cast<std::int32_t>(xa + sign * quotient);
    edge.denominator = static_cast<std::int32_t>(denominator);
    edge.fraction = static_cast<std::int32_t>(run % denominator);
    if (yb > ya) {
        edge.remainder = static_cast<std::int32_t>(remainder);
        edge.step = sign * whole;
        edge.carry = sign;
    } else {
        edge.remainder = static_cast<std::int32_t>(denominator - 1 - remainder);
        edge.step = -sign * whole;
        edge.carry = -sign;
    }
}

}  // namespace

void CDibImage::AddFlatQuad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                            COLORREF color, CBlockMask* written)
{
    // The bounds, the rejection and the clamping of AddGouraudQuad, so that the rows are the same.
    std::int32_t xs[4] = {x1, x2, x3, x4};
    std::int32_t ys[4] = {y1, y2, y3, y4};
    std::int32_t minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < 4; ++i) {
        if (xs[i] < minX) minX = xs[i];
        if (xs[i] > maxX) maxX = xs[i];
        if (ys[i] < minY) minY = ys[i];
        if (ys[i] > maxY) maxY = ys[i];
    }
    if (minY >= height || maxY < 0 || minX >= width || maxX < 0)
        return;
    const std::int32_t firstRow = minY < 0 ? 0 : minY;
    const std::int32_t lastRow = maxY >= height ? height - 1 : maxY;
    if (firstRow > lastRow || depth != 24 || GetBits() == nullptr)
        return;
    const bool exact32 = static_cast<std::int64_t>(maxX) - minX <= 32767 &&
                         static_cast<std::int64_t>(maxY) - minY <= 32767;
    if (!exact32) {
        for (int i = 0; i < 4; ++i) {
            xs[i] = ClampFar(xs[i]);
            ys[i] = ClampFar(ys[i]);
        }
    }

    // With one colour at every corner each crossing has that colour, so a row's span is the
    // colour from its leftmost to its rightmost crossing, whatever edge supplies them.
    EdgeWalk edges[4];
    int edgeCount = 0;
    for (int e = 0; e < 4; ++e) {
        const int a = e;
        const int b = (e + 1) & 3;
        if (ys[a] == ys[b])
            continue;  // a horizontal edge meets no row
        const std::int32_t top = ys[a] < ys[b] ? ys[a] : ys[b];
        const std::int32_t bottom = ys[a] < ys[b] ? ys[b] : ys[a];
        const std::int32_t first = top > firstRow ? top : firstRow;
        const std::int32_t last = bottom < lastRow ? bottom : lastRow;
        if (first > last)
            continue;
        StartEdge(xs[a], ys[a], xs[b], ys[b], first, last, edges[edgeCount++]);
    }

    std::int32_t rgb[3];
    SplitColor(color, rgb[0], rgb[1], rgb[2]);
    ColorPattern pattern;
    MakePattern(rgb, pattern);
    for (std::int32_t y = firstRow; y <= lastRow; ++y) {
        std::int32_t left = INT32_MAX;
        std::int32_t right = -INT32_MAX;
        for (int k = 0; k < edgeCount; ++k) {
            EdgeWalk& edge = edges[k];
            if (y < edge.first || y > edge.last)
                continue;
            if (edge.x < left)
                left = edge.x;
            if (edge.x > right)
                right = edge.x;
            if (y == edge.last)
                continue;  // no step past the edge's last row, so nothing can leave its range
            edge.x += edge.step;
            edge.remainder += edge.fraction;
            if (edge.remainder >= edge.denominator) {
                edge.remainder -= edge.denominator;
                edge.x += edge.carry;
            }
        }
        // The span's clipping (ClipSpan) with the depth and storage already known.
        if (left > right || left >= width || right < 0)
            continue;
        if (left < 0)
            left = 0;
        if (right >= width)
            right = width - 1;
        AddConstant(GetLinePtr(y) + 3 * left, right - left + 1, pattern);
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
