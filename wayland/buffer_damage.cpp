#include "wayland/buffer_damage.h"

#include <climits>
#include <cstddef>

#include "image/dib_image.h"

namespace {

// The damage rectangle's part inside the buffer's rectangle and the picture; false when empty.
bool Clip(const DamageRect& d, const PictureRect& rect, const CDibImage& picture, DamageRect& out)
{
    const int right = rect.x + rect.width < picture.GetWidth() ? rect.x + rect.width
                                                              : picture.GetWidth();
    const int bottom = rect.y + rect.height < picture.GetHeight() ? rect.y + rect.height
                                                                 : picture.GetHeight();
    out.left = d.left > rect.x ? d.left : rect.x;
    out.top = d.top > rect.y ? d.top : rect.y;
    out.right = d.right < right ? d.right : right;
    out.bottom = d.bottom < bottom ? d.bottom : bottom;
    return out.left < out.right && out.top < out.bottom;
}

DamageRect InBuffer(const DamageRect& r, const PictureRect& rect)
{
    return DamageRect{r.left - rect.x, r.top - rect.y, r.right - rect.x, r.bottom - rect.y};
}

// The device pixels of picture rectangle d at `block`, inside the buffer's rectangle; false when
// none are.
bool ClipScaled(const DamageRect& d, const PictureRect& rect, int block, DamageRect& out)
{
    const std::int64_t left = std::int64_t{d.left} * block, top = std::int64_t{d.top} * block;
    const std::int64_t right = std::int64_t{d.right} * block;
    const std::int64_t bottom = std::int64_t{d.bottom} * block;
    out.left = static_cast<std::int32_t>(left > rect.x ? left : rect.x);
    out.top = static_cast<std::int32_t>(top > rect.y ? top : rect.y);
    out.right = static_cast<std::int32_t>(right < rect.x + rect.width ? right : rect.x + rect.width);
    out.bottom =
        static_cast<std::int32_t>(bottom < rect.y + rect.height ? bottom : rect.y + rect.height);
    return out.left < out.right && out.top < out.bottom;
}

// ConvertMissed at a block of more than one device pixel: the rectangles the buffer misses are
// reported as their device pixels; what is converted is, where `history` knows the frames it
// missed, each picture row's runs of changed 16-pixel blocks (as ConvertChangedBlocksScaled
// converts one frame's), else the rectangles whole. ConvertScaledRect clips to the picture.
void ConvertMissedScaled(const BufferDamage& damage, const BlockHistory& history,
                         const PictureRect& rect, int block, const CDibImage& picture,
                         const PixelFormat& format, std::uint8_t* origin, int stride,
                         DamageSink sink, void* context)
{
    auto convert = [&](const DamageRect& r) {
        ConvertScaledRect(picture, format, block, r,
                          origin + static_cast<std::ptrdiff_t>(r.top) * stride +
                              static_cast<std::ptrdiff_t>(r.left) * 4,
                          stride);
    };
    if (damage.Whole()) {
        const DamageRect all{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        convert(all);
        sink(context, InBuffer(all, rect));
        return;
    }
    const bool byBlocks = history.Knows(damage.FramesBehind());
    int top = INT_MAX, bottom = INT_MIN;  // picture rows
    for (int i = 0; i < damage.Count(); ++i) {
        DamageRect r;
        if (!ClipScaled(damage.Rect(i), rect, block, r))
            continue;
        if (!byBlocks)
            convert(r);
        sink(context, InBuffer(r, rect));
        top = r.top / block < top ? r.top / block : top;
        bottom = (r.bottom + block - 1) / block > bottom ? (r.bottom + block - 1) / block : bottom;
    }
    if (!byBlocks)
        return;
    std::uint64_t blocks[MAX_DAMAGE_ROW_WORDS];
    for (int y = top; y < bottom; ++y) {
        const int words = history.RowBlocks(damage.FramesBehind(), y, blocks);
        CBlockMask::ForEachRun(blocks, words, [&](int first, int end) {
            DamageRect r;
            if (ClipScaled(DamageRect{first << CBlockMask::BLOCK_SHIFT, y,
                                      end << CBlockMask::BLOCK_SHIFT, y + 1},
                           rect, block, r))
                convert(r);
        });
    }
}
}  // namespace

void BufferDamage::Add(const Frame& frame)
{
    ++framesBehind_;
    if (whole_)
        return;
    if (frame.whole || count_ + frame.damage.count > kCapacity) {
        MarkWhole();
        return;
    }
    // The frames' rectangles lie in the same bands of rows, and a band's runs change little from
    // one frame to the next: a run that overlaps one of the same rows already kept widens it, so
    // a buffer some frames behind keeps (and reports) about as many rectangles as one frame has.
    const int kept = count_;
    for (int i = 0; i < frame.damage.count; ++i) {
        const DamageRect& r = frame.damage.rects[i];
        bool merged = false;
        for (int k = 0; k < kept && !merged; ++k) {
            DamageRect& e = rects_[k];
            if (e.top == r.top && e.bottom == r.bottom && r.left <= e.right && e.left <= r.right) {
                e.left = r.left < e.left ? r.left : e.left;
                e.right = r.right > e.right ? r.right : e.right;
                merged = true;
            }
        }
        if (!merged)
            rects_[count_++] = r;
    }
}

void BlockHistory::Add(const Frame& frame)
{
    const CBlockMask* now = frame.damage.now;
    if (frame.whole || now == nullptr || frame.damage.before == nullptr ||
        now->GetWordsPerRow() > MAX_DAMAGE_ROW_WORDS) {
        known_ = 0;
        return;
    }
    if (known_ == 0) {
        // The first frame with blocks: the one before it wrote `before`.
        written_[newest_] = *frame.damage.before;
    }
    newest_ = (newest_ + 1) % (kFrames + 1);
    // The copy reuses the storage of the one it replaces, so a frame of the same extent allocates
    // nothing.
    written_[newest_] = *now;
    known_ = known_ < kFrames ? known_ + 1 : kFrames;
}

std::int32_t BlockHistory::RowBlocks(int framesBehind, std::int32_t y, std::uint64_t* words) const
{
    if (!Knows(framesBehind))
        return 0;
    const CBlockMask& newest = written_[newest_];
    if (y < 0 || y >= newest.GetHeight())
        return 0;
    // What the frames since then wrote, and what the picture of then held: the frame then wrote it.
    const std::int32_t count = newest.GetWordsPerRow();
    for (std::int32_t w = 0; w < count; ++w)
        words[w] = 0;
    for (int back = 0; back <= framesBehind; ++back) {
        const std::uint64_t* row = written_[(newest_ + kFrames + 1 - back) % (kFrames + 1)].GetRow(y);
        for (std::int32_t w = 0; w < count; ++w)
            words[w] |= row[w];
    }
    return count;
}

void ConvertMissed(const BufferDamage& damage, const BlockHistory& history, const PictureRect& rect,
                   int block, const Frame& frame, const PixelFormat& format, std::uint8_t* origin,
                   int stride, DamageSink sink, void* context)
{
    const CDibImage& picture = *frame.picture;
    if (block > 1)
        return ConvertMissedScaled(damage, history, rect, block, picture, format, origin, stride,
                                   sink, context);
    if (damage.Whole()) {
        // Past the picture's extent (a layout over MAX_PICTURE_EXTENT) the buffer is left as it
        // is: black, as a fresh memfd is.
        ConvertRect(picture, format, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
                    origin, stride);
        sink(context, DamageRect{0, 0, rect.width, rect.height});
        return;
    }
    const bool byBlocks = history.Knows(damage.FramesBehind());
    // Each frame's blocks lie in its rectangles, so these rows hold every block to convert.
    int top = INT_MAX, bottom = INT_MIN;
    for (int i = 0; i < damage.Count(); ++i) {
        DamageRect r;
        if (!Clip(damage.Rect(i), rect, picture, r))
            continue;
        if (!byBlocks)
            ConvertRect(picture, format, r.left, r.top, r.right, r.bottom, origin, stride);
        sink(context, InBuffer(r, rect));
        top = r.top < top ? r.top : top;
        bottom = r.bottom > bottom ? r.bottom : bottom;
    }
    if (!byBlocks)
        return;
    // Row by row, each row's changed blocks once, however many rectangles share it.
    std::uint64_t blocks[MAX_DAMAGE_ROW_WORDS];
    for (int y = top; y < bottom; ++y)
        if (const int words = history.RowBlocks(damage.FramesBehind(), y, blocks))
            ConvertRowBlocks(picture, format, y, rect.x, rect.x + rect.width, blocks, words, origin,
                             stride);
}
