#pragma once
// A one-colour quadrilateral set up for drawing row by row: the rows and row ends that
// AddGouraudQuad gives it, walked edge by edge without a division per row. Shared by
// CDibImage::AddFlatQuad and the batch that draws many of them row by row (flat_quad_batch.h).
#include <cstdint>

#include "common/colorref.h"
#include "image/dib_image.h"
#include "image/saturating_add.h"

namespace tovan_fill {

// Clamps a corner coordinate of an oversized quadrilateral so that 64-bit products cannot
// overflow and every crossing column fits in 32 bits.
inline std::int32_t ClampFarCorner(std::int32_t v)
{
    const std::int32_t limit = 1 << 29;
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// What every quadrilateral fill does first: the bounding box, the rejection of a quadrilateral
// wholly outside an image of this size, the rows it covers, and, for one whose coordinate
// differences exceed 32767, its corners clamped in place (exact32 false: the rows are then
// computed with 64-bit intermediates). False when it covers no row of the image.
inline bool ClipQuadRows(std::int32_t xs[4], std::int32_t ys[4], std::int32_t width,
                         std::int32_t height, std::int32_t& firstRow, std::int32_t& lastRow,
                         bool& exact32)
{
    std::int32_t minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < 4; ++i) {
        minX = xs[i] < minX ? xs[i] : minX;
        maxX = xs[i] > maxX ? xs[i] : maxX;
        minY = ys[i] < minY ? ys[i] : minY;
        maxY = ys[i] > maxY ? ys[i] : maxY;
    }
    if (minY >= height || maxY < 0 || minX >= width || maxX < 0)
        return false;
    firstRow = minY < 0 ? 0 : minY;
    lastRow = maxY >= height ? height - 1 : maxY;
    if (firstRow > lastRow)
        return false;  // only on an image without rows
    exact32 = static_cast<std::int64_t>(maxX) - minX <= 32767 &&
              static_cast<std::int64_t>(maxY) - minY <= 32767;
    if (!exact32) {
        for (int i = 0; i < 4; ++i) {
            xs[i] = ClampFarCorner(xs[i]);
            ys[i] = ClampFarCorner(ys[i]);
        }
    }
    return true;
}

// One edge a -> b, walked row by row over rows first..last. Its crossing with row y is
// xa + ((xb - xa) * (y - ya)) / (yb - ya), truncated toward zero; with t = |y - ya| and
// D = |yb - ya| that is xa + sign(xb - xa) * floor(|xb - xa| * t / D), whose floor is kept as a
// quotient and a remainder that each row advances without a division. When t falls as y grows
// (yb above ya) the remainder is kept mirrored, D - 1 - r, so that both directions step alike.
struct EdgeWalk {
    std::int32_t first, last;  // the rows it meets, within the quadrilateral's rows
    std::int32_t x;            // the crossing with the next row to draw
    std::int32_t remainder;    // 0 .. denominator - 1
    std::int32_t denominator;  // D, at most 2^30
    std::int32_t fraction;     // |xb - xa| mod D, added to remainder every row
    std::int32_t step;         // added to x every row, and carry once more when remainder wraps
    std::int32_t carry;
};

// A triangle (corners 3 and 4 the same, as the animation passes them) crosses every row at two
// edges: the one from its top to its bottom corner, and the one from the top to the middle
// corner down to the middle row, then the one from the middle to the bottom corner. (On the
// middle row both short edges cross at the middle corner itself.) edges[0] is the long edge,
// edges[1] the short edge in use, edges[2] the one that takes its place from row switchRow.
// Any other quadrilateral has up to four edges, edgeCount of them, and switchRow is unused.
struct FlatQuad {
    std::int32_t firstRow, lastRow;  // within the image
    bool triangle;                   // walked by edges[0] and edges[1], as above
    std::int32_t edgeCount;          // any other quadrilateral's edges that meet its rows, 1 to 4
    std::int32_t switchRow;
    EdgeWalk edges[4];
    ColorPattern pattern;
};

// Corners are within 32767 of each other or clamped to +-2^29, so every value fits.
inline void StartEdge(std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb,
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

// The bounds, the rejection and the clamping of AddGouraudQuad, so that the rows are the same.
// False when the quadrilateral draws nothing on the image.
// For a picture of width x height pixels wherever it is stored.
inline bool SetUpFlatQuadInExtent(std::int32_t width, std::int32_t height,
                                  const std::int32_t corners_x[4], const std::int32_t corners_y[4],
                                  COLORREF color, FlatQuad& quad)
{
    std::int32_t xs[4] = {corners_x[0], corners_x[1], corners_x[2], corners_x[3]};
    std::int32_t ys[4] = {corners_y[0], corners_y[1], corners_y[2], corners_y[3]};
    std::int32_t firstRow, lastRow;
    bool exact32;
    if (!ClipQuadRows(xs, ys, width, height, firstRow, lastRow, exact32))
        return false;
    // With one colour at every corner each crossing has that colour, so a row's span is the
    // colour from its leftmost to its rightmost crossing, whichever edges supply them.
    if (xs[2] == xs[3] && ys[2] == ys[3]) {
        // The edges 1 -> 2, 2 -> 3 and 3 -> 1 (the edge 3 -> 4 is a point, and horizontal),
        // each walked in its own direction, since the direction decides the truncation.
        const int from[3] = {0, 1, 2};
        const int to[3] = {1, 2, 0};
        // The corners by height; ties in any order.
        int lo = 0, mid = 1, hi = 2;
        if (ys[mid] < ys[lo]) { const int t = lo; lo = mid; mid = t; }
        if (ys[hi] < ys[mid]) { const int t = mid; mid = hi; hi = t; }
        if (ys[mid] < ys[lo]) { const int t = lo; lo = mid; mid = t; }
        if (ys[lo] == ys[hi])
            return false;  // every edge horizontal
        auto edgeBetween = [&](int p, int q) {
            for (int e = 0; e < 3; ++e)
                if ((from[e] == p && to[e] == q) || (from[e] == q && to[e] == p))
                    return e;
            return 0;
        };
        const int longEdge = edgeBetween(lo, hi);
        const int upper = edgeBetween(lo, mid);
        const int lower = edgeBetween(mid, hi);
        StartEdge(xs[from[longEdge]], ys[from[longEdge]], xs[to[longEdge]], ys[to[longEdge]],
                  firstRow, lastRow, quad.edges[0]);
        // Rows up to the middle one take the upper edge where it is not horizontal.
        const std::int32_t switchRow = ys[lo] < ys[mid] ? ys[mid] + 1 : ys[lo];
        const bool lowerUsed = ys[mid] < ys[hi] && switchRow <= lastRow;
        if (lowerUsed) {
            const std::int32_t lowerFirst = switchRow > firstRow ? switchRow : firstRow;
            StartEdge(xs[from[lower]], ys[from[lower]], xs[to[lower]], ys[to[lower]],
                      lowerFirst, lastRow, quad.edges[2]);
        }
        if (firstRow < switchRow) {
            const std::int32_t upperLast = switchRow - 1 < lastRow ? switchRow - 1 : lastRow;
            StartEdge(xs[from[upper]], ys[from[upper]], xs[to[upper]], ys[to[upper]],
                      firstRow, upperLast, quad.edges[1]);
            quad.switchRow = lowerUsed ? switchRow : INT32_MAX;
        } else {
            quad.edges[1] = quad.edges[2];
            quad.switchRow = INT32_MAX;
        }
        quad.triangle = true;
    } else {
        quad.triangle = false;
        quad.edgeCount = 0;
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
            StartEdge(xs[a], ys[a], xs[b], ys[b], first, last, quad.edges[quad.edgeCount++]);
        }
        if (quad.edgeCount == 0)
            return false;
    }
    quad.firstRow = firstRow;
    quad.lastRow = lastRow;
    std::int32_t rgb[3];
    SplitColor(color, rgb[0], rgb[1], rgb[2]);
    MakePattern(rgb, quad.pattern);
    return true;
}

// The same on an image, which draws only at 24 bits with storage.
inline bool SetUpFlatQuad(const CDibImage& image, const std::int32_t corners_x[4],
                          const std::int32_t corners_y[4], COLORREF color, FlatQuad& quad)
{
    return image.GetDepth() == 24 && image.GetBits() != nullptr &&
           SetUpFlatQuadInExtent(image.GetWidth(), image.GetHeight(), corners_x, corners_y, color, quad);
}

inline void StepEdge(EdgeWalk& edge)
{
    // One step more than the edge's rows stays in range: the corners are within 32767 of each
    // other, or clamped to +-2^29 with steps of at most 2^30.
    edge.remainder += edge.fraction;
    const std::int32_t wrap = edge.remainder >= edge.denominator ? -1 : 0;
    edge.remainder -= edge.denominator & wrap;
    edge.x += edge.step + (edge.carry & wrap);
}

// The span of row y (rows are taken in order from firstRow), clipped to the columns 0..width - 1
// as a span clips; false when the row draws nothing.
inline bool NextFlatQuadRow(FlatQuad& quad, std::int32_t y, std::int32_t width,
                            std::int32_t& left, std::int32_t& right)
{
    if (quad.triangle) {
        const std::int32_t a = quad.edges[0].x;
        const std::int32_t b = quad.edges[1].x;
        left = a < b ? a : b;
        right = a < b ? b : a;
        StepEdge(quad.edges[0]);
        StepEdge(quad.edges[1]);
        if (y + 1 == quad.switchRow)
            quad.edges[1] = quad.edges[2];
    } else {
        left = INT32_MAX;
        right = -INT32_MAX;
        for (int k = 0; k < quad.edgeCount; ++k) {
            EdgeWalk& edge = quad.edges[k];
            if (y < edge.first || y > edge.last)
                continue;
            left = edge.x < left ? edge.x : left;
            right = edge.x > right ? edge.x : right;
            StepEdge(edge);
        }
        if (left > right)
            return false;
    }
    if (left >= width || right < 0)
        return false;
    left = left < 0 ? 0 : left;
    right = right >= width ? width - 1 : right;
    return true;
}

}  // namespace tovan_fill
