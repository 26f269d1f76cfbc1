#include "image/flat_quad_batch.h"

#include <cstddef>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/flat_quad.h"

using namespace tovan_fill;

CFlatQuadBatch::CFlatQuadBatch(std::int32_t capacity)
    : target(nullptr),
      begins(0),
      slots(capacity > 0 ? capacity : 0),
      order(capacity > 0 ? capacity : 0),
      count(0)
{
}

CFlatQuadBatch::~CFlatQuadBatch() = default;

void CFlatQuadBatch::Begin(const CDibImage& image)
{
    target = &image;
    ++begins;
    count = 0;
}

void CFlatQuadBatch::WorkOutSpans(Slot& slot, const std::int32_t xs[4], const std::int32_t ys[4]) const
{
    for (int i = 0; i < 4; ++i) {
        slot.xs[i] = xs[i];
        slot.ys[i] = ys[i];
    }
    slot.width = target->GetWidth();
    slot.height = target->GetHeight();
    FlatQuad quad;
    if (!SetUpFlatQuad(*target, xs, ys, 0, quad)) {
        slot.firstRow = 0;
        slot.lastRow = -1;
        return;
    }
    slot.firstRow = quad.firstRow;
    slot.lastRow = quad.lastRow;
    slot.spans.resize(static_cast<std::size_t>(quad.lastRow - quad.firstRow) + 1);
    for (std::int32_t y = quad.firstRow; y <= quad.lastRow; ++y) {
        InclusiveSpan& span = slot.spans[static_cast<std::size_t>(y - quad.firstRow)];
        if (!NextFlatQuadRow(quad, y, slot.width, span.left, span.right)) {
            span.left = 1;
            span.right = 0;
        }
    }
}

bool CFlatQuadBatch::Add(std::int32_t index, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                         std::int32_t y2, std::int32_t x3, std::int32_t y3, std::int32_t x4,
                         std::int32_t y4, COLORREF color)
{
    if (target == nullptr || index < 0 || index >= static_cast<std::int32_t>(slots.size()))
        return false;
    Slot& slot = slots[static_cast<std::size_t>(index)];
    if (slot.addedIn == begins)
        return false;
    slot.addedIn = begins;
    if (target->GetDepth() != 24 || target->GetBits() == nullptr)
        return true;  // such a picture takes no fill
    const std::int32_t xs[4] = {x1, x2, x3, x4};
    const std::int32_t ys[4] = {y1, y2, y3, y4};
    const bool same = slot.width == target->GetWidth() && slot.height == target->GetHeight() &&
                      slot.xs[0] == x1 && slot.ys[0] == y1 && slot.xs[1] == x2 && slot.ys[1] == y2 &&
                      slot.xs[2] == x3 && slot.ys[2] == y3 && slot.xs[3] == x4 && slot.ys[3] == y4;
    if (!same)
        WorkOutSpans(slot, xs, ys);
    if (slot.firstRow > slot.lastRow)
        return true;  // one that draws nothing is simply not kept
    std::int32_t rgb[3];
    SplitColor(color, rgb[0], rgb[1], rgb[2]);
    MakePattern(rgb, slot.pattern);
    order[static_cast<std::size_t>(count++)] = index;
    return true;
}

void CFlatQuadBatch::Draw(CDibImage& image, const CBlockMask* clear, CBlockMask* written)
{
    if (&image != target)
        return;
    target = nullptr;
    const std::int32_t width = image.GetWidth();
    const std::int32_t height = image.GetHeight();
    const std::int32_t stride = image.GetStride();
    std::uint8_t* const bits = image.GetBits();

    // The clear first: what it sets to black only the quadrilaterals' adds touch after it.
    if (clear != nullptr && clear->GetFirstMarkedRow() <= clear->GetLastMarkedRow()) {
        const std::int32_t clearWidth = clear->GetWidth() < width ? clear->GetWidth() : width;
        const std::int32_t clearLast = clear->GetLastMarkedRow() < height ? clear->GetLastMarkedRow() : height - 1;
        for (std::int32_t y = clear->GetFirstMarkedRow(); y <= clearLast; ++y) {
            std::uint8_t* const row = bits + static_cast<std::ptrdiff_t>(height - 1 - y) * stride;
            CBlockMask::ForEachRun(clear->GetRow(y), clear->GetWordsPerRow(),
                                   [&](std::int32_t first, std::int32_t end) {
                const std::int32_t left = first << CBlockMask::BLOCK_SHIFT;
                std::int32_t right = end << CBlockMask::BLOCK_SHIFT;
                right = right > clearWidth ? clearWidth : right;
                if (left < right)
                    ZeroBytes(row + 3 * static_cast<std::size_t>(left), 3 * static_cast<std::size_t>(right - left));
            });
        }
    }

    // Then each quadrilateral down its rows: its colour's pattern stays in the cache and the rows
    // of its spans are read in order. Rows and marks are reached by offsets from the slot's first
    // row, so no pointer is formed outside the picture, the spans or the marks.
    const std::int32_t markWidth = written != nullptr ? written->GetWidth() : 0;
    const std::int32_t markHeight = written != nullptr ? written->GetHeight() : 0;
    const std::ptrdiff_t markWords = written != nullptr ? written->GetWordsPerRow() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const Slot& slot = slots[static_cast<std::size_t>(order[i])];
        const std::int32_t rows = slot.lastRow - slot.firstRow + 1;
        const std::int32_t markedRows = (slot.lastRow < markHeight ? slot.lastRow : markHeight - 1) - slot.firstRow + 1;
        std::uint64_t* const marks =
            markedRows > 0 ? written->RowsToMark(slot.firstRow, slot.firstRow + markedRows - 1) : nullptr;
        const InclusiveSpan* const spans = slot.spans.data();
        std::ptrdiff_t rowAt = static_cast<std::ptrdiff_t>(height - 1 - slot.firstRow) * stride;
        for (std::int32_t r = 0; r < rows; ++r, rowAt -= stride) {
            const InclusiveSpan span = spans[r];
            if (span.left > span.right)
                continue;
            AddConstantInRowWords(bits + rowAt, span.left, span.right - span.left + 1, width, slot.pattern);
            if (r < markedRows && span.left < markWidth)
                CBlockMask::MarkBlocks(marks + r * markWords, span.left,
                                       span.right < markWidth ? span.right : markWidth - 1);
        }
    }
}
