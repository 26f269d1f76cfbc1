#include "spiral/frame_damage.h"

#include "image/block_mask.h"

// Chosen from measured counts and areas at 1920x1080 and 3840x2160, and from the CPU the savers
// burn with it: under Wine and in Xvfb the cost of a put follows its area more than the calls
// (docs/performance.md).
const DamageMerge DEFAULT_DAMAGE_MERGE = {32, 2};

namespace {

// Sizes the band buffer on the stack; MergeDamage turns wider masks away before TryMerge could
// overrun it.
const std::int32_t kMaxWords = MAX_DAMAGE_ROW_WORDS;

// One try at a merge; false when it would need more than maxRects rectangles.
bool TryMerge(const CBlockMask& before, const CBlockMask& now, DamageMerge merge,
              std::int32_t maxRects, FrameDamage& out)
{
    out.count = 0;
    const std::int32_t width = now.GetWidth();
    const std::int32_t height = now.GetHeight();
    const std::int32_t words = now.GetWordsPerRow();
    std::int32_t first = now.GetFirstMarkedRow();
    std::int32_t last = now.GetLastMarkedRow();
    // A mask with nothing marked has its first row after its last, so its bounds must not enter
    // the union.
    if (before.GetFirstMarkedRow() <= before.GetLastMarkedRow()) {
        if (first > last) {
            first = before.GetFirstMarkedRow();
            last = before.GetLastMarkedRow();
        } else {
            if (before.GetFirstMarkedRow() < first)
                first = before.GetFirstMarkedRow();
            if (before.GetLastMarkedRow() > last)
                last = before.GetLastMarkedRow();
        }
    }
    if (first > last)
        return true;

    // The rectangles that end at the bottom of the band above, left to right, by index in out.
    std::int32_t above[MAX_DAMAGE_RECTS];
    std::int32_t aboveCount = 0;
    std::int32_t current[MAX_DAMAGE_RECTS];
    std::uint64_t band[kMaxWords];
    const std::int32_t bandRows = merge.bandRows;
    // Bands start at multiples of bandRows, not at the first marked row: with 32 rows and first =
    // 70 the band starts at 64.
    for (std::int32_t top = first - first % bandRows; top <= last; top += bandRows) {
        const std::int32_t bottom = top + bandRows < height ? top + bandRows : height;
        for (std::int32_t w = 0; w < words; ++w)
            band[w] = 0;
        const std::int32_t from = top > first ? top : first;
        const std::int32_t to = bottom - 1 < last ? bottom - 1 : last;
        for (std::int32_t y = from; y <= to; ++y) {
            const std::uint64_t* a = before.GetRow(y);
            const std::uint64_t* b = now.GetRow(y);
            for (std::int32_t w = 0; w < words; ++w)
                band[w] |= a[w] | b[w];
        }
        std::int32_t currentCount = 0;
        std::int32_t runFirst = -1, runEnd = -1;
        std::int32_t match = 0;  // the next rectangle above that a run may continue
        bool full = false;
        auto emit = [&](std::int32_t firstBlock, std::int32_t endBlock) {
            const std::int32_t left = firstBlock << CBlockMask::BLOCK_SHIFT;
            const std::int32_t rightEdge = endBlock << CBlockMask::BLOCK_SHIFT;
            const std::int32_t right = rightEdge < width ? rightEdge : width;
            // Runs and the rectangles above both go left to right, so a rectangle that starts left
            // of this run can match no later run either and is passed for good.
            while (match < aboveCount && out.rects[above[match]].left < left)
                ++match;
            if (match < aboveCount && out.rects[above[match]].left == left &&
                out.rects[above[match]].right == right) {
                out.rects[above[match]].bottom = bottom;
                current[currentCount++] = above[match++];
                return;
            }
            // Tested only after the attempt to extend, which needs no new rectangle. The limit
            // also keeps the index arrays in bounds, since MergeDamage caps it at
            // MAX_DAMAGE_RECTS.
            if (out.count == maxRects) {
                full = true;
                return;
            }
            out.rects[out.count] = DamageRect{left, top, right, bottom};
            current[currentCount++] = out.count++;
        };
        CBlockMask::ForEachRun(band, words, [&](std::int32_t runStart, std::int32_t end) {
            // Ends are exclusive: with bridgeBlocks 2, runs 3 to 5 and 7 to 9 become 3 to 9, while
            // a run starting at 8 would stay apart.
            if (runEnd >= 0 && runStart - runEnd <= merge.bridgeBlocks) {
                runEnd = end;
                return;
            }
            if (runEnd >= 0)
                emit(runFirst, runEnd);
            runFirst = runStart;
            runEnd = end;
        });
        if (runEnd >= 0)
            emit(runFirst, runEnd);
        if (full)
            return false;
        for (std::int32_t i = 0; i < currentCount; ++i)
            above[i] = current[i];
        // A band without runs leaves nothing above, so no rectangle is stretched across it.
        aboveCount = currentCount;
    }
    return true;
}

// Whether row y of either mask has a block of firstBlock..endBlock - 1 marked.
bool RowHasBlocks(const CBlockMask& before, const CBlockMask& now, std::int32_t y, std::int32_t firstBlock,
                  std::int32_t endBlock)
{
    const std::uint64_t* a = before.GetRow(y);
    const std::uint64_t* b = now.GetRow(y);
    const std::int32_t lastBlock = endBlock - 1;
    for (std::int32_t w = firstBlock >> 6; w <= lastBlock >> 6; ++w) {
        std::uint64_t bits = a[w] | b[w];
        if (w == firstBlock >> 6)
            bits &= ~0ull << (firstBlock & 63);
        if (w == lastBlock >> 6)
            bits &= ~0ull >> (63 - (lastBlock & 63));
        if (bits != 0)
            return true;
    }
    return false;
}

// Each rectangle's top and bottom brought in to the first and last rows that have a marked block
// in its columns: a band's rectangle is as tall as the band, while the triangles' tips in it
// mostly are not (the rows dropped held nothing to put, so the rectangles still cover every
// marked block and stay disjoint).
void ShrinkToMarkedRows(const CBlockMask& before, const CBlockMask& now, FrameDamage& out)
{
    for (std::int32_t i = 0; i < out.count; ++i) {
        DamageRect& r = out.rects[i];
        const std::int32_t firstBlock = r.left >> CBlockMask::BLOCK_SHIFT;
        const std::int32_t endBlock = (r.right + CBlockMask::BLOCK_PIXELS - 1) >> CBlockMask::BLOCK_SHIFT;
        while (r.top < r.bottom - 1 && !RowHasBlocks(before, now, r.top, firstBlock, endBlock))
            ++r.top;
        while (r.bottom - 1 > r.top && !RowHasBlocks(before, now, r.bottom - 1, firstBlock, endBlock))
            --r.bottom;
    }
}

}  // namespace

std::int32_t MergeDamage(const CBlockMask& before, const CBlockMask& now, DamageMerge merge,
                         std::int32_t maxRects, FrameDamage& out)
{
    if (maxRects > MAX_DAMAGE_RECTS)
        maxRects = MAX_DAMAGE_RECTS;
    if (merge.bandRows < 1)
        merge.bandRows = 1;
    if (merge.bridgeBlocks < 0)
        merge.bridgeBlocks = 0;
    const bool sameExtent = before.GetWidth() == now.GetWidth() && before.GetHeight() == now.GetHeight();
    if (sameExtent && now.GetWordsPerRow() <= kMaxWords && maxRects >= 1) {
        for (;;) {
            if (TryMerge(before, now, merge, maxRects, out)) {
                ShrinkToMarkedRows(before, now, out);
                return merge.bandRows;
            }
            if (merge.bandRows >= now.GetHeight())
                break;
            merge.bandRows *= 2;
            merge.bridgeBlocks = merge.bridgeBlocks * 2 + 1;
        }
    }
    // Everything in one: the whole extent.
    out.count = now.GetWidth() > 0 && now.GetHeight() > 0 ? 1 : 0;
    out.rects[0] = DamageRect{0, 0, now.GetWidth(), now.GetHeight()};
    return now.GetHeight();
}
