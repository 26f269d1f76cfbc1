#pragma once
// What one buffer misses of the picture: the frames' damage added up since it was last brought up
// to date. A compositor may hold a buffer for several ticks (or all of them, while the surface is
// hidden), so each buffer keeps its own.
#include <cstdint>

#include "convert/pixel_format.h"
#include "image/block_mask.h"
#include "image/frame.h"
#include "wayland/picture_layout.h"

class BufferDamage {
public:
    // Rectangles kept before the buffer is simply brought up to date whole.
    static const int kCapacity = 4 * MAX_DAMAGE_RECTS;

    // The buffer is new or its contents unknown: the whole picture.
    void MarkWhole() { whole_ = true; count_ = 0; }
    // A frame was drawn; its damage (the whole picture when it is whole) is missed too.
    void Add(const Frame& frame);
    // The buffer now holds the picture.
    void Clear() { whole_ = false; count_ = 0; framesBehind_ = 0; }

    bool Whole() const { return whole_; }
    bool Empty() const { return !whole_ && count_ == 0; }
    // Frames drawn since the buffer was last brought up to date.
    int FramesBehind() const { return framesBehind_; }
    int Count() const { return count_; }
    const DamageRect& Rect(int i) const { return rects_[i]; }

private:
    bool whole_ = true;
    int framesBehind_ = 0;
    int count_ = 0;
    DamageRect rects_[kCapacity];
};

// The blocks that the last few frames wrote, so that a buffer a few frames behind (the compositor
// holds each buffer until the next is shown, so with two buffers each misses two frames) is
// brought up to date block by block, as one frame behind is, and not with whole rectangles.
class BlockHistory {
public:
    // Buffers at most this many frames behind are brought up to date by blocks.
    static const int kFrames = 3;

    // A frame was drawn. Without row blocks (a start, a resize) the history starts again.
    void Add(const Frame& frame);
    // The blocks of row y that may differ between the picture of `framesBehind` frames ago and
    // now, as FrameDamage::RowBlocks gives them; 0 when they are not known (too far behind, or
    // the history began since).
    std::int32_t RowBlocks(int framesBehind, std::int32_t y, std::uint64_t* words) const;
    bool Knows(int framesBehind) const { return framesBehind >= 1 && framesBehind <= known_; }

private:
    // The blocks each of the last kFrames + 1 frames wrote, the newest at newest_.
    CBlockMask written_[kFrames + 1];
    int newest_ = 0;
    int known_ = 0;  // frames behind that the history covers
};

// Where each changed rectangle goes, in the buffer's own coordinates (wl_surface.damage_buffer).
using DamageSink = void (*)(void* context, const DamageRect& bufferRect);

// Brings a buffer that holds the rectangle `rect` of the picture's device pixels at `block` (device
// pixel (X, Y) showing picture pixel (X / block, Y / block)) up to date with `frame` (the last one
// drawn), converting what `damage` says it misses, and gives each rectangle it wrote, in the
// buffer's device pixels, to `sink`: the whole rectangle when the buffer's contents are unknown,
// else the damage it missed, converted block by block where `history` knows the blocks of the
// frames it missed (at larger blocks each run of blocks as its device pixels, with
// ConvertScaledRect), else rectangle by rectangle. Device pixel (X, Y) of the rectangle goes to origin + Y * stride + 4 X;
// nothing outside the rectangle is written. Allocates nothing.
void ConvertMissed(const BufferDamage& damage, const BlockHistory& history, const PictureRect& rect,
                   int block, const Frame& frame, const PixelFormat& format, std::uint8_t* origin,
                   int stride, DamageSink sink, void* context);
