#pragma once
// CFlatQuadBatch: many one-colour quadrilaterals drawn together, row by row (the row renderer):
// each row's spans are summed in a row buffer and handed to a target once. The rows are walked in
// bands: each quadrilateral that covers a band adds its spans of the band's rows one after
// another, so that no add waits on the stores of the one before (overlapping spans of one row,
// added in turn, would), and the cost of a quadrilateral's turn is paid once a band. The pixels are those
// of CDibImage::AddFlatQuad (and AddGouraudQuad with one colour) for each quadrilateral, added in
// any order into a black picture: saturating adds of non-negative values give the same sum in
// every order.
//
// Each quadrilateral comes in a numbered slot that the batch keeps from one draw to the next: a
// slot given the same corners on a picture of the same size keeps the row spans worked out when
// they were new, so a quadrilateral that stays put for many frames (a fading triangle) has its
// edges walked once, and each later frame costs only its adds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/colorref.h"
#include "image/saturating_add.h"

class CBlockMask;
class CAreaTarget;
class CRowTarget;
struct DamageRect;
struct RowOutput;

class CFlatQuadBatch {
public:
    // Slots 0 .. capacity - 1, allocated here once.
    explicit CFlatQuadBatch(std::int32_t capacity);
    ~CFlatQuadBatch();
    CFlatQuadBatch(const CFlatQuadBatch&) = delete;
    CFlatQuadBatch& operator=(const CFlatQuadBatch&) = delete;

    // Adds slot's quadrilateral, as AddGouraudQuad's corners with `color` at all four, to this
    // draw. False, adding nothing, when the slot is out of range or already added since BeginRows.
    bool Add(std::int32_t slot, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
             std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4, COLORREF color);

    // Empties the batch for a picture of width x height pixels (at least 1 x 1) drawn by DrawRows
    // or by MarkRows and WriteRows.
    void BeginRows(std::int32_t width, std::int32_t height);
    // Draws every quadrilateral added since BeginRows row by row into `target`, with no picture
    // of its own: each row's spans are summed with saturation in a row buffer and the changed
    // pixels handed to the target once. Without `before` (a target whose memory holds nothing
    // known) every row is written whole; with it, the changed blocks of each row are those
    // `before` marks (what the last draw into the target wrote: black now unless drawn again)
    // and those this draw writes, and nothing else is written. The blocks this draw writes are
    // marked in `now` (of the picture's extent, empty on entry).
    void DrawRows(CRowTarget& target, const CBlockMask* before, CBlockMask& now);
    // The same draw into several memories in one walk: each row is summed once and handed to
    // every output's target, each with the changed blocks of its own mask (`held` as DrawRows'
    // `before`). At most MAX_ROW_OUTPUTS outputs; `now` as DrawRows'.
    static const std::int32_t MAX_ROW_OUTPUTS = 16;
    void DrawRows(const RowOutput* outputs, std::int32_t count, CBlockMask& now);
    // The same draw into memory in the row buffer's own layout (blue, green, red, three bytes a
    // pixel: the 24-bit picture of the Windows saver and the renderer), summed in place: the
    // memory's rows are the row buffer, so no row is copied and none cleared twice. Row y of the
    // memory starts at rowZero + y * rowStep (rowStep negative for a bottom-up picture) and holds
    // at least the picture's width; `held` and `now` as DrawRows'.
    void DrawRowsInPlace(std::uint8_t* rowZero, std::ptrdiff_t rowStep, const CBlockMask* held, CBlockMask& now);
    // The row renderer for a target that stages the frame's damage (CAreaTarget), in two steps,
    // so that the damage can be worked out from the marks before any row is written.
    // MarkRows marks in `now` (of the picture's extent, empty on entry) the blocks of every span
    // added since BeginRows, as DrawRows would, and writes nothing.
    void MarkRows(CBlockMask& now);
    // Then WriteRows sums the rows as DrawRows does, with `now` as MarkRows left it, and hands
    // each over as the parts of the `areas` that cover it (`areaCount` picture rectangles,
    // disjoint, holding every block the last draw into the target or this one wrote: the frame's
    // damage), every pixel of them (CAreaTarget::WriteAreaRow).
    void WriteRows(CAreaTarget& target, const CBlockMask& now, const DamageRect* areas,
                   std::int32_t areaCount);

private:
    // A row's columns left to right, both drawn, clipped to the picture; left > right when the
    // row draws nothing.
    // 16 bits each (the picture is at most MAX_PICTURE_EXTENT wide): four bytes a span, so a
    // tick's spans, read with cold caches, fill half the lines.
    struct InclusiveSpan {
        std::int16_t left, right;
    };
    struct Slot {
        std::int32_t xs[4], ys[4];        // the corners the spans were worked out for
        std::int32_t width = -1, height = -1;  // and the picture's size; -1: nothing worked out
        std::int32_t firstRow = 0, lastRow = -1;  // no rows: it draws nothing
        std::uint64_t addedIn = 0;        // the BeginRows it was last added after
        std::vector<InclusiveSpan> spans;  // rows firstRow..lastRow; grows only for a taller quadrilateral than any before
        tovan_fill::ColorPattern pattern;
    };

    void WorkOutSpans(Slot& slot, const std::int32_t xs[4], const std::int32_t ys[4]) const;

    bool open;                // BeginRows came, and no draw since
    bool marked;              // MarkRows came since BeginRows
    bool drawable;            // the picture takes fills
    std::int32_t width, height;
    std::uint64_t begins;
    std::vector<Slot> slots;
    std::vector<std::int32_t> order;  // this draw's slots, as added
    std::int32_t count;
    // The row renderer's working storage, grown with the extent: a band's row buffers (16-aligned
    // within rowStorage, with room past each row for the whole-word adds), the slots starting at
    // each row as lists (rowHeads, every entry -1 between draws; startNext), the slots that
    // cover the current band.
    std::vector<std::uint8_t> rowStorage;
    std::uint8_t* row;
    std::int32_t rowPixels;
    std::ptrdiff_t rowStride;  // from one row buffer of the band to the next
    std::vector<std::uint64_t> bandMarks;  // the blocks a band's rows write, row by row
    std::vector<std::int32_t> rowHeads;
    std::vector<std::int32_t> startNext;
    // A slot that covers the current band, as the row walk reads it: its fields in one small
    // record instead of the slot's scattered ones.
    struct ActiveSlot {
        const InclusiveSpan* spans;  // the slot's row firstRow on
        std::int32_t firstRow, lastRow;
        const tovan_fill::ColorPattern* pattern;
    };
    static const std::int32_t kSpansPerLine = 64 / static_cast<std::int32_t>(sizeof(InclusiveSpan));
    std::vector<ActiveSlot> active;
    // The row walk's steps, shared by every draw: the slots put in the lists of their first rows
    // (widening top..bottom to their rows), and one band's sums: the slots that start in rows
    // y0 .. y0 + rows - 1 join those that cover the band, each covering slot's spans in the band
    // are added into sums[y - y0] (rows of `sumsPixels` pixels, black where no span of the band
    // lies) and handed to onSpan(y - y0, span), and the slots that end in the band leave.
    // Returns how many slots go on past the band. Then the blocks a row's mask marks set black.
    // Bands of 32 rows into the row buffers (which stay in the second-level cache), of 128 in
    // place, where a band needs no buffer (taller bands measured a little faster still).
    static const std::int32_t kBandRows = 32;
    static const std::int32_t kPictureBandRows = 128;
    void QueueSlotsByFirstRow(std::int32_t& top, std::int32_t& bottom);
    template <typename OnSpan>
    std::int32_t SumBand(std::int32_t y0, std::int32_t rows, std::int32_t activeCount, std::uint8_t* const* sums,
                         std::int32_t sumsPixels, OnSpan onSpan);
    // SumBand with the band's blocks marked: row i's at bandMarks + i * words, and in `now` where
    // the row has a span (any[i]).
    std::int32_t SumAndMarkBand(std::int32_t y0, std::int32_t rows, std::int32_t activeCount,
                                std::uint8_t* const* sums, std::int32_t sumsPixels, CBlockMask& now, bool* any);
    void ZeroRuns(std::uint8_t* rowBytes, const std::uint64_t* blocks, std::int32_t words) const;
};
