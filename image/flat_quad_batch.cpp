#include "image/flat_quad_batch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/flat_quad.h"

using namespace tovan_fill;

struct CFlatQuadBatch::ActiveTriangle {
    EdgeWalk edges[2];  // the long edge and the short edge in use, as FlatQuad has them
    const FlatQuad* quad;
    std::int32_t switchRow;
    std::int32_t lastRow;
};

CFlatQuadBatch::CFlatQuadBatch(std::int32_t capacity)
    : target(nullptr),
      quads(capacity > 0 ? capacity : 0),
      order(capacity > 0 ? capacity : 0),
      active(capacity > 0 ? capacity : 0),
      triangles(capacity > 0 ? capacity : 0),
      count(0)
{
}

CFlatQuadBatch::~CFlatQuadBatch() = default;

void CFlatQuadBatch::Begin(const CDibImage& image)
{
    target = &image;
    count = 0;
}

bool CFlatQuadBatch::Add(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                         COLORREF color)
{
    if (target == nullptr || count == static_cast<std::int32_t>(quads.size()))
        return false;
    const std::int32_t xs[4] = {x1, x2, x3, x4};
    const std::int32_t ys[4] = {y1, y2, y3, y4};
    if (SetUpFlatQuad(*target, xs, ys, color, quads[count]))
        ++count;  // one that draws nothing is simply not kept
    return true;
}

void CFlatQuadBatch::Draw(CDibImage& image, const CBlockMask* clear, CBlockMask* written)
{
    if (&image != target)
        return;
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    const std::int32_t stride = image.GetStride();
    std::uint8_t* const bits = image.GetBits();

    for (std::int32_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.begin() + count, [this](std::int32_t a, std::int32_t b) {
        return quads[a].firstRow < quads[b].firstRow;
    });

    // The rows to visit: those of the quadrilaterals and those with blocks to clear.
    std::int32_t top = count > 0 ? quads[order[0]].firstRow : INT32_MAX;
    std::int32_t bottom = -1;
    for (std::int32_t i = 0; i < count; ++i)
        bottom = quads[i].lastRow > bottom ? quads[i].lastRow : bottom;
    std::int32_t clearWidth = 0, clearFirst = 0, clearLast = -1;
    if (clear != nullptr && clear->GetFirstMarkedRow() <= clear->GetLastMarkedRow()) {
        clearWidth = clear->GetWidth() < width ? clear->GetWidth() : width;
        clearFirst = clear->GetFirstMarkedRow();
        clearLast = clear->GetLastMarkedRow() < height ? clear->GetLastMarkedRow() : height - 1;
        top = clearFirst < top ? clearFirst : top;
        bottom = clearLast > bottom ? clearLast : bottom;
    }

    const std::int32_t markWidth = written != nullptr ? written->GetWidth() : 0;
    const std::int32_t markHeight = written != nullptr ? written->GetHeight() : 0;

    std::int32_t next = 0;         // the next quadrilateral of `order` to start
    std::int32_t activeCount = 0;
    std::int32_t triangleCount = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        std::uint8_t* const row = bits + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
        if (y >= clearFirst && y <= clearLast) {
            CBlockMask::ForEachRun(clear->GetRow(y), clear->GetWordsPerRow(),
                                   [&](std::int32_t first, std::int32_t end) {
                const std::int32_t left = first << CBlockMask::BLOCK_SHIFT;
                std::int32_t right = end << CBlockMask::BLOCK_SHIFT;
                right = right > clearWidth ? clearWidth : right;
                if (left < right)
                    ZeroBytes(row + 3 * static_cast<std::size_t>(left), 3 * static_cast<std::size_t>(right - left));
            });
        }
        while (next < count && quads[order[next]].firstRow == y) {
            const FlatQuad& quad = quads[order[next]];
            if (quad.edgeCount == 0) {
                ActiveTriangle& t = triangles[triangleCount++];
                t.edges[0] = quad.edges[0];
                t.edges[1] = quad.edges[1];
                t.quad = &quad;
                t.switchRow = quad.switchRow;
                t.lastRow = quad.lastRow;
            } else {
                active[activeCount++] = order[next];
            }
            ++next;
        }
        std::uint64_t* const marks =
            activeCount + triangleCount > 0 && y < markHeight ? written->RowToMark(y) : nullptr;
        // The triangles: NextFlatQuadRow's steps for a triangle, on the dense copies.
        std::int32_t keptTriangles = 0;
        for (std::int32_t k = 0; k < triangleCount; ++k) {
            ActiveTriangle& t = triangles[k];
            const std::int32_t a = t.edges[0].x;
            const std::int32_t b = t.edges[1].x;
            std::int32_t left = a < b ? a : b;
            std::int32_t right = a < b ? b : a;
            StepEdge(t.edges[0]);
            StepEdge(t.edges[1]);
            if (y + 1 == t.switchRow)
                t.edges[1] = t.quad->edges[2];
            if (left < width && right >= 0) {
                left = left < 0 ? 0 : left;
                right = right >= width ? width - 1 : right;
                AddConstantInRowWords(row, left, right - left + 1, width, t.quad->pattern);
                if (marks != nullptr && left < markWidth)
                    CBlockMask::MarkBlocks(marks, left, right < markWidth ? right : markWidth - 1);
            }
            if (t.lastRow > y) {
                if (keptTriangles != k)
                    triangles[keptTriangles] = t;
                ++keptTriangles;
            }
        }
        triangleCount = keptTriangles;
        std::int32_t kept = 0;
        for (std::int32_t k = 0; k < activeCount; ++k) {
            FlatQuad& quad = quads[active[k]];
            std::int32_t left, right;
            if (NextFlatQuadRow(quad, y, width, left, right)) {
                AddConstantInRowWords(row, left, right - left + 1, width, quad.pattern);
                if (marks != nullptr && left < markWidth)
                    CBlockMask::MarkBlocks(marks, left, right < markWidth ? right : markWidth - 1);
            }
            if (quad.lastRow > y)
                active[kept++] = active[k];
        }
        activeCount = kept;
    }
    target = nullptr;
}
