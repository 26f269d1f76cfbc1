#include "image/flat_quad_batch.h"

#include <cstddef>

#include "image/block_mask.h"
#include "image/flat_quad.h"
#include "image/frame.h"
#include "image/picture_extent.h"
#include "image/row_target.h"

using namespace tovan_fill;

CFlatQuadBatch::CFlatQuadBatch(std::int32_t capacity)
    : open(false),
      marked(false),
      drawable(false),
      width(0),
      height(0),
      begins(0),
      slots(capacity > 0 ? capacity : 0),
      order(capacity > 0 ? capacity : 0),
      count(0),
      row(nullptr),
      rowPixels(0),
      rowStride(0),
      startNext(capacity > 0 ? capacity : 0),
      active(capacity > 0 ? capacity : 0)
{
}

CFlatQuadBatch::~CFlatQuadBatch() = default;

void CFlatQuadBatch::BeginRows(std::int32_t pictureWidth, std::int32_t pictureHeight)
{
    open = true;
    marked = false;
    drawable = pictureWidth > 0 && pictureHeight > 0 && pictureWidth <= MAX_PICTURE_EXTENT &&
               pictureHeight <= MAX_PICTURE_EXTENT;
    width = pictureWidth;
    height = pictureHeight;
    ++begins;
    count = 0;
    if (!drawable)
        return;
    // Room for the whole-word adds past the row's end (AddConstantInRowWords writes up to 63
    // bytes after a span), so every span takes their one path; each row buffer of the band on a
    // line of its own, 16 more bytes for the alignment.
    const std::int32_t pixels = pictureWidth + 32;
    if (pixels > rowPixels) {
        // All black: the draws keep it so between rows.
        rowStride = (3 * static_cast<std::ptrdiff_t>(pixels) + 63) & ~static_cast<std::ptrdiff_t>(63);
        rowStorage.assign(static_cast<std::size_t>(kBandRows * rowStride) + 16, 0);
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(rowStorage.data());
        row = rowStorage.data() + ((16 - (at & 15)) & 15);
        rowPixels = pixels;
    }
    const std::size_t blocks = (static_cast<std::size_t>(pictureWidth) + CBlockMask::BLOCK_PIXELS - 1) >>
                               CBlockMask::BLOCK_SHIFT;
    const std::size_t words = (blocks + 63) >> 6;
    if (bandMarks.size() < kPictureBandRows * words)
        bandMarks.resize(kPictureBandRows * words);
    if (static_cast<std::int32_t>(rowHeads.size()) < pictureHeight)
        rowHeads.resize(static_cast<std::size_t>(pictureHeight), -1);
}

void CFlatQuadBatch::WorkOutSpans(Slot& slot, const std::int32_t xs[4], const std::int32_t ys[4]) const
{
    for (int i = 0; i < 4; ++i) {
        slot.xs[i] = xs[i];
        slot.ys[i] = ys[i];
    }
    slot.width = width;
    slot.height = height;
    FlatQuad quad;
    if (!SetUpFlatQuadInExtent(width, height, xs, ys, 0, quad)) {
        slot.firstRow = 0;
        slot.lastRow = -1;
        return;
    }
    slot.firstRow = quad.firstRow;
    slot.lastRow = quad.lastRow;
    slot.spans.resize(static_cast<std::size_t>(quad.lastRow - quad.firstRow) + 1);
    for (std::int32_t y = quad.firstRow; y <= quad.lastRow; ++y) {
        InclusiveSpan& span = slot.spans[static_cast<std::size_t>(y - quad.firstRow)];
        std::int32_t left, right;
        if (NextFlatQuadRow(quad, y, slot.width, left, right)) {
            span.left = static_cast<std::int16_t>(left);
            span.right = static_cast<std::int16_t>(right);
        } else {
            span.left = 1;
            span.right = 0;
        }
    }
}

bool CFlatQuadBatch::Add(std::int32_t index, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                         std::int32_t y2, std::int32_t x3, std::int32_t y3, std::int32_t x4,
                         std::int32_t y4, COLORREF color)
{
    if (!open || index < 0 || index >= static_cast<std::int32_t>(slots.size()))
        return false;
    Slot& slot = slots[static_cast<std::size_t>(index)];
    if (slot.addedIn == begins)
        return false;
    slot.addedIn = begins;
    if (!drawable)
        return true;  // such a picture takes no fill
    const std::int32_t xs[4] = {x1, x2, x3, x4};
    const std::int32_t ys[4] = {y1, y2, y3, y4};
    const bool same = slot.width == width && slot.height == height &&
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

void CFlatQuadBatch::MarkRows(CBlockMask& now)
{
    if (!open || marked)
        return;
    marked = true;
    if (!drawable || now.GetWidth() != width || now.GetHeight() != height ||
        now.GetWordsPerRow() > MAX_DAMAGE_ROW_WORDS)
        return;
    // Slot by slot, down its rows: the spans are read in order.
    // The rows from a slot's first span to its last are noted as marked (those between with no
    // span keep no marks, so the damage is the row walk's).
    const std::ptrdiff_t words = now.GetWordsPerRow();
    for (std::int32_t i = 0; i < count; ++i) {
        const Slot& slot = slots[static_cast<std::size_t>(order[i])];
        const InclusiveSpan* const spans = slot.spans.data();
        const std::int32_t rows = slot.lastRow - slot.firstRow + 1;
        std::int32_t first = 0;
        while (first < rows && spans[first].left > spans[first].right)
            ++first;
        std::int32_t last = rows - 1;
        while (last >= first && spans[last].left > spans[last].right)
            --last;
        if (first > last)
            continue;
        std::uint64_t* const marks = now.RowsToMark(slot.firstRow + first, slot.firstRow + last);
        for (std::int32_t r = first; r <= last; ++r) {
            const InclusiveSpan span = spans[r];
            if (span.left <= span.right)
                CBlockMask::MarkBlocks(marks + (r - first) * words, span.left, span.right);
        }
    }
}

void CFlatQuadBatch::ZeroRuns(std::uint8_t* rowBytes, const std::uint64_t* blocks, std::int32_t words) const
{
    CBlockMask::ForEachRun(blocks, words, [&](std::int32_t first, std::int32_t end) {
        const std::int32_t left = first << CBlockMask::BLOCK_SHIFT;
        std::int32_t right = end << CBlockMask::BLOCK_SHIFT;
        right = right > width ? width : right;
        ZeroBytes(rowBytes + 3 * static_cast<std::size_t>(left), 3 * static_cast<std::size_t>(right - left));
    });
}

void CFlatQuadBatch::QueueSlotsByFirstRow(std::int32_t& top, std::int32_t& bottom)
{
    // Each slot's first spans and its colour are asked of memory here, all at once, and the rest
    // of its spans when it joins a band, so that the misses of a tick that meets cold caches (a
    // saver's, 50 ms after the last) overlap instead of stalling the bands one after another.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t index = order[i];
        const Slot& slot = slots[static_cast<std::size_t>(index)];
        __builtin_prefetch(slot.spans.data());
        __builtin_prefetch(reinterpret_cast<const char*>(&slot.pattern));
        __builtin_prefetch(reinterpret_cast<const char*>(&slot.pattern) + 64);
        startNext[static_cast<std::size_t>(index)] = rowHeads[static_cast<std::size_t>(slot.firstRow)];
        rowHeads[static_cast<std::size_t>(slot.firstRow)] = index;
        top = slot.firstRow < top ? slot.firstRow : top;
        bottom = slot.lastRow > bottom ? slot.lastRow : bottom;
    }
}

template <typename OnSpan>
std::int32_t CFlatQuadBatch::SumBand(std::int32_t y0, std::int32_t rows, std::int32_t activeCount,
                                     std::uint8_t* const* sums, std::int32_t sumsPixels, OnSpan onSpan)
{
    const std::int32_t y1 = y0 + rows - 1;
    // The slots that start in the band join those that cover it, the lines of their spans past
    // the first (asked for when they were queued) asked of memory now, so that they are there
    // when the rows reach them.
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t s = rowHeads[static_cast<std::size_t>(y)]; s >= 0;
             s = startNext[static_cast<std::size_t>(s)]) {
            const Slot& slot = slots[static_cast<std::size_t>(s)];
            const InclusiveSpan* const first = slot.spans.data();
            const InclusiveSpan* const end = first + (slot.lastRow - slot.firstRow + 1);
            for (const InclusiveSpan* line = first + kSpansPerLine; line < end; line += kSpansPerLine)
                __builtin_prefetch(line);
            active[static_cast<std::size_t>(activeCount++)] =
                ActiveSlot{first, slot.firstRow, slot.lastRow, &slot.pattern};
        }
        rowHeads[static_cast<std::size_t>(y)] = -1;
    }
    // Each covering slot adds its spans of the band's rows one after another, as a triangle is
    // drawn down its rows: the adds go to different rows, so none waits for the last one's
    // stores, as the adds of overlapping spans in one row would. A slot that ends in the band
    // leaves, the last of the list taking its place (the sums do not depend on the order of the
    // adds).
    for (std::int32_t k = 0; k < activeCount;) {
        const ActiveSlot slot = active[static_cast<std::size_t>(k)];
        const std::int32_t from = slot.firstRow > y0 ? slot.firstRow : y0;
        const std::int32_t to = slot.lastRow < y1 ? slot.lastRow : y1;
        if (slot.lastRow <= y1)
            active[static_cast<std::size_t>(k)] = active[static_cast<std::size_t>(--activeCount)];
        else
            ++k;
        for (std::int32_t y = from; y <= to; ++y) {
            const InclusiveSpan span = slot.spans[y - slot.firstRow];
            if (span.left > span.right)
                continue;
            AddConstantInRowWords(sums[y - y0], span.left, span.right - span.left + 1, sumsPixels, *slot.pattern);
            onSpan(y - y0, span);
        }
    }
    return activeCount;
}

std::int32_t CFlatQuadBatch::SumAndMarkBand(std::int32_t y0, std::int32_t rows, std::int32_t activeCount,
                                            std::uint8_t* const* sums, std::int32_t sumsPixels, CBlockMask& now,
                                            bool* any)
{
    const std::int32_t words = now.GetWordsPerRow();
    std::uint64_t* const written = bandMarks.data();
    for (std::int32_t i = 0; i < rows; ++i) {
        any[i] = false;
        for (std::int32_t w = 0; w < words; ++w)
            written[i * words + w] = 0;
    }
    activeCount = SumBand(y0, rows, activeCount, sums, sumsPixels, [&](std::int32_t i, const InclusiveSpan& span) {
        CBlockMask::MarkBlocks(written + i * words, span.left, span.right);
        any[i] = true;
    });
    for (std::int32_t i = 0; i < rows; ++i)
        if (any[i]) {
            std::uint64_t* const marks = now.RowsToMark(y0 + i, y0 + i);
            for (std::int32_t w = 0; w < words; ++w)
                marks[w] = written[i * words + w];
        }
    return activeCount;
}

void CFlatQuadBatch::WriteRows(CAreaTarget& rowTarget, const CBlockMask& now, const DamageRect* areas,
                               std::int32_t areaCount)
{
    if (!open || !marked)
        return;
    open = false;
    if (!drawable || now.GetWidth() != width || now.GetHeight() != height ||
        now.GetWordsPerRow() > MAX_DAMAGE_ROW_WORDS)
        return;
    if (areas == nullptr || areaCount < 0)
        areaCount = 0;
    if (areaCount > MAX_DAMAGE_RECTS)
        areaCount = MAX_DAMAGE_RECTS;

    // The slots by their first row, in lists at rowHeads (emptied again as the rows are passed),
    // and the rows to visit: those of the slots and those of the areas.
    std::int32_t top = height, bottom = -1;
    QueueSlotsByFirstRow(top, bottom);
    // By areas: their indices by top row (insertion sort of at most MAX_DAMAGE_RECTS), each
    // clipped to the picture; the areas that cover the current row are kept in `areaActive`.
    std::int32_t areaOrder[MAX_DAMAGE_RECTS];
    DamageRect areaClipped[MAX_DAMAGE_RECTS];
    std::int32_t areaActive[MAX_DAMAGE_RECTS];
    std::int32_t areaSorted = 0, areaNext = 0, areaActiveCount = 0;
    for (std::int32_t i = 0; i < areaCount; ++i) {
        areaClipped[i] = areas[i];
        if (!ClipRect(areaClipped[i], width, height))
            continue;
        std::int32_t at = areaSorted++;
        for (; at > 0 && areaClipped[areaOrder[at - 1]].top > areaClipped[i].top; --at)
            areaOrder[at] = areaOrder[at - 1];
        areaOrder[at] = i;
        top = areaClipped[i].top < top ? areaClipped[i].top : top;
        bottom = areaClipped[i].bottom - 1 > bottom ? areaClipped[i].bottom - 1 : bottom;
    }
    const std::int32_t words = now.GetWordsPerRow();
    static const std::uint64_t kNoBlocks[MAX_DAMAGE_ROW_WORDS] = {};
    std::uint8_t* sums[kBandRows];
    for (std::int32_t i = 0; i < kBandRows; ++i)
        sums[i] = row + i * rowStride;
    std::int32_t activeCount = 0;
    for (std::int32_t y0 = top; y0 <= bottom; y0 += kBandRows) {
        const std::int32_t rows = bottom - y0 + 1 < kBandRows ? bottom - y0 + 1 : kBandRows;
        // The band's spans added (the row buffers are black wherever the last band left them:
        // see below).
        activeCount = SumBand(y0, rows, activeCount, sums, rowPixels, [](std::int32_t, const InclusiveSpan&) {});
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::int32_t y = y0 + i;
            std::uint8_t* const rowBytes = sums[i];
            // The blocks this draw wrote in the row (MarkRows marked them): where the row buffer
            // is not black.
            const bool any = y >= now.GetFirstMarkedRow() && y <= now.GetLastMarkedRow();
            const std::uint64_t* const written = any ? now.GetRow(y) : kNoBlocks;
            // The areas that start here join those that cover the row; those that ended leave.
            for (; areaNext < areaSorted && areaClipped[areaOrder[areaNext]].top <= y; ++areaNext)
                areaActive[areaActiveCount++] = areaOrder[areaNext];
            std::int32_t areasKept = 0;
            for (std::int32_t k = 0; k < areaActiveCount; ++k) {
                const std::int32_t a = areaActive[k];
                if (areaClipped[a].bottom <= y)
                    continue;
                areaActive[areasKept++] = a;
                rowTarget.WriteAreaRow(a, y, rowBytes);
            }
            areaActiveCount = areasKept;
            // Every span lies in this draw's blocks: setting them black leaves the row buffer
            // all black for the next band.
            if (any)
                ZeroRuns(rowBytes, written, words);
        }
    }
    // Lists of rows past the last visited (none: every slot starts within top..bottom) stay empty.
    rowTarget.EndRows();
}

void CFlatQuadBatch::DrawRows(CRowTarget& rowTarget, const CBlockMask* before, CBlockMask& now)
{
    const RowOutput output{&rowTarget, before};
    DrawRows(&output, 1, now);
}

void CFlatQuadBatch::DrawRows(const RowOutput* outputs, std::int32_t outputCount, CBlockMask& now)
{
    if (!open || marked)
        return;
    open = false;
    if (!drawable || now.GetWidth() != width || now.GetHeight() != height ||
        now.GetWordsPerRow() > MAX_DAMAGE_ROW_WORDS || outputCount < 1 || outputCount > MAX_ROW_OUTPUTS)
        return;
    // Each output's mask, or null where it tells nothing (none, or of another extent): then all of
    // that output's rows are written whole.
    const CBlockMask* befores[MAX_ROW_OUTPUTS];
    bool anyWhole = false;
    for (std::int32_t o = 0; o < outputCount; ++o) {
        const CBlockMask* before = outputs[o].held;
        if (before != nullptr && (before->GetWidth() != width || before->GetHeight() != height))
            before = nullptr;
        befores[o] = before;
        anyWhole = anyWhole || before == nullptr;
    }

    // The slots by their first row, in lists at rowHeads (emptied again as the rows are passed),
    // and the rows to visit: those of the slots, and those the last draws wrote.
    std::int32_t top = height, bottom = -1;
    QueueSlotsByFirstRow(top, bottom);
    if (anyWhole) {
        top = 0;
        bottom = height - 1;
    }
    for (std::int32_t o = 0; o < outputCount && !anyWhole; ++o) {
        const CBlockMask* before = befores[o];
        if (before->GetFirstMarkedRow() <= before->GetLastMarkedRow()) {
            top = before->GetFirstMarkedRow() < top ? before->GetFirstMarkedRow() : top;
            bottom = before->GetLastMarkedRow() > bottom ? before->GetLastMarkedRow() : bottom;
        }
    }

    const std::int32_t words = now.GetWordsPerRow();
    const std::int32_t wholeBlocks = (width + CBlockMask::BLOCK_PIXELS - 1) >> CBlockMask::BLOCK_SHIFT;
    std::uint64_t changed[MAX_DAMAGE_ROW_WORDS];
    std::uint64_t everyBlock[MAX_DAMAGE_ROW_WORDS];
    if (anyWhole)
        for (std::int32_t w = 0; w < words; ++w) {
            const std::int32_t inWord = wholeBlocks - 64 * w;
            everyBlock[w] = inWord >= 64 ? ~0ull : (inWord <= 0 ? 0 : ~0ull >> (64 - inWord));
        }
    std::uint8_t* sums[kBandRows];
    for (std::int32_t i = 0; i < kBandRows; ++i)
        sums[i] = row + i * rowStride;
    const std::uint64_t* const written = bandMarks.data();  // row i of the band at i * words
    bool any[kBandRows];
    std::int32_t activeCount = 0;
    for (std::int32_t y0 = top; y0 <= bottom; y0 += kBandRows) {
        const std::int32_t rows = bottom - y0 + 1 < kBandRows ? bottom - y0 + 1 : kBandRows;
        // The band's spans added (the row buffers are black wherever the last band left them:
        // see below) and marked.
        activeCount = SumAndMarkBand(y0, rows, activeCount, sums, rowPixels, now, any);
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::int32_t y = y0 + i;
            std::uint8_t* const rowBytes = sums[i];
            // Each output's changed runs handed over: the blocks its mask holds and those this
            // draw writes.
            for (std::int32_t o = 0; o < outputCount; ++o) {
                const CBlockMask* const before = befores[o];
                const std::uint64_t* changedRow = everyBlock;
                if (before != nullptr) {
                    const bool hadMarks = y >= before->GetFirstMarkedRow() && y <= before->GetLastMarkedRow();
                    if (!any[i] && !hadMarks)
                        continue;
                    const std::uint64_t* last = before->GetRow(y);
                    bool some = false;
                    for (std::int32_t w = 0; w < words; ++w) {
                        changed[w] = written[i * words + w] | (hadMarks ? last[w] : 0);
                        some = some || changed[w] != 0;
                    }
                    if (!some)
                        continue;
                    changedRow = changed;
                }
                CRowTarget& target = *outputs[o].target;
                CBlockMask::ForEachRun(changedRow, words, [&](std::int32_t first, std::int32_t end) {
                    const std::int32_t left = first << CBlockMask::BLOCK_SHIFT;
                    std::int32_t right = end << CBlockMask::BLOCK_SHIFT;
                    right = right > width ? width : right;
                    target.WriteRow(y, rowBytes, left, right);
                    // One output: its changed runs hold every span, so they are set black at once.
                    if (outputCount == 1)
                        ZeroBytes(rowBytes + 3 * static_cast<std::size_t>(left),
                                  3 * static_cast<std::size_t>(right - left));
                });
            }
            // Every span lies in this draw's blocks: setting them black leaves the row buffer all
            // black for the next band, so no clear pass is needed before the adds.
            if (any[i] && outputCount > 1)
                ZeroRuns(rowBytes, written + i * words, words);
        }
    }
    // Lists of rows past the last visited (none: every slot starts within top..bottom) stay empty.
    for (std::int32_t o = 0; o < outputCount; ++o)
        outputs[o].target->EndRows();
}

void CFlatQuadBatch::DrawRowsInPlace(std::uint8_t* rowZero, std::ptrdiff_t rowStep, const CBlockMask* held,
                                     CBlockMask& now)
{
    if (!open || marked)
        return;
    open = false;
    if (!drawable || rowZero == nullptr || now.GetWidth() != width || now.GetHeight() != height ||
        now.GetWordsPerRow() > MAX_DAMAGE_ROW_WORDS)
        return;
    if (held != nullptr && (held->GetWidth() != width || held->GetHeight() != height))
        held = nullptr;
    // The rows to visit: those of the slots, and those the last draw wrote (all of them when the
    // memory holds nothing known).
    std::int32_t top = height, bottom = -1;
    QueueSlotsByFirstRow(top, bottom);
    if (held == nullptr) {
        top = 0;
        bottom = height - 1;
    } else if (held->GetFirstMarkedRow() <= held->GetLastMarkedRow()) {
        top = held->GetFirstMarkedRow() < top ? held->GetFirstMarkedRow() : top;
        bottom = held->GetLastMarkedRow() > bottom ? held->GetLastMarkedRow() : bottom;
    }
    const std::int32_t words = now.GetWordsPerRow();
    std::uint8_t* sums[kPictureBandRows];
    bool any[kPictureBandRows];
    std::int32_t activeCount = 0;
    for (std::int32_t y0 = top; y0 <= bottom; y0 += kPictureBandRows) {
        const std::int32_t rows = bottom - y0 + 1 < kPictureBandRows ? bottom - y0 + 1 : kPictureBandRows;
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::int32_t y = y0 + i;
            sums[i] = rowZero + y * rowStep;
            // Outside the blocks of the last draw the memory is black already: those blocks are
            // set black, and the band's spans then added onto it.
            if (held == nullptr)
                ZeroBytes(sums[i], 3 * static_cast<std::size_t>(width));
            else if (y >= held->GetFirstMarkedRow() && y <= held->GetLastMarkedRow())
                ZeroRuns(sums[i], held->GetRow(y), words);
        }
        // The memory's rows have no room past the picture's width: the adds stay within its pixels.
        activeCount = SumAndMarkBand(y0, rows, activeCount, sums, width, now, any);
    }
}
