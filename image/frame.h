#pragma once
// The frame: what one tick hands to every frontend. The picture, and which of its pixels may
// differ from the frame before: a few disjoint rectangles, refined where the drawing knows it to
// the 16-pixel blocks of each row. A presenter reads only this; it knows nothing of the animation.
#include <cstdint>

class CBlockMask;
class CDibImage;

// Columns left to right - 1 and rows top to bottom - 1 of the picture (half-open; y = 0 is the top
// row). Always inside the picture and never empty.
struct DamageRect {
    std::int32_t left, top, right, bottom;
};

// The one set of rectangle rules every frontend uses (half-open, as DamageRect).
// The part of `a` inside `b`, into `out`; false (out empty or inverted) when they do not meet.
inline bool IntersectRect(const DamageRect& a, const DamageRect& b, DamageRect& out)
{
    out.left = a.left > b.left ? a.left : b.left;
    out.top = a.top > b.top ? a.top : b.top;
    out.right = a.right < b.right ? a.right : b.right;
    out.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return out.left < out.right && out.top < out.bottom;
}
// `r` clipped to the extent 0..width - 1, 0..height - 1 in place; false when nothing is inside.
inline bool ClipRect(DamageRect& r, std::int32_t width, std::int32_t height)
{
    return IntersectRect(r, DamageRect{0, 0, width, height}, r);
}
// A picture rectangle as the device pixels that show it at a picture scale: each coordinate times
// the scale, formed in 64 bits and held to the 32-bit range, so a rectangle near the largest
// extent at the largest scale stays ordered. Clip the result to the device's extent.
inline DamageRect ScaleRect(const DamageRect& r, std::int32_t scale)
{
    auto times = [scale](std::int32_t v) {
        const std::int64_t p = static_cast<std::int64_t>(v) * scale;
        return static_cast<std::int32_t>(p > INT32_MAX ? INT32_MAX : (p < INT32_MIN ? INT32_MIN : p));
    };
    return DamageRect{times(r.left), times(r.top), times(r.right), times(r.bottom)};
}

const int MAX_DAMAGE_RECTS = 96;
// Words of 64 blocks in a row of blocks: 4096 blocks, rows of up to 65536 pixels.
const int MAX_DAMAGE_ROW_WORDS = 64;

struct FrameDamage {
    std::int32_t count = 0;  // 0 when nothing changed
    DamageRect rects[MAX_DAMAGE_RECTS];
    // The blocks the frame before and this one wrote, when the drawing tells them (null otherwise):
    // every pixel outside them is as it was, and each lies within the rectangles.
    const CBlockMask* before = nullptr;
    const CBlockMask* now = nullptr;

    // Both masks are needed: a pixel may differ where either frame wrote.
    bool HasRowBlocks() const { return now != nullptr && before != nullptr; }
    // The blocks of row y that may differ, bit b of words[b / 64] for columns 16 b to 16 b + 15,
    // written to `words` (room for MAX_DAMAGE_ROW_WORDS). Returns how many words it wrote, enough
    // for the picture's width; 0, writing nothing, without row blocks or for a y outside the
    // picture: then every pixel of the rectangles may differ.
    std::int32_t RowBlocks(std::int32_t y, std::uint64_t* words) const;
};

// What a presenter must show, for every frontend: either every frame's damage, each frame in
// turn (the rectangles, or where the damage has row blocks just those blocks; what lies outside
// them is as the frame before left it), or, where a frame was missed or the screen's memory is
// new (a start, a resize, an Expose, a return from being unseen), the whole picture. A frame that
// is `whole` must be shown whole. A frontend that draws through the row renderer
// (StepAndDrawFrameInto of spiral/animation.h) has its memory written with exactly the frame's
// damage, so it only sends the damage's rectangles, at its scale, and the whole picture only when
// the frame is whole or the platform asks for a repaint.
struct Frame {
    // The core's 24-bit picture; null for a frame drawn into a frontend's own memory (the row
    // renderer's), which then holds the picture.
    const CDibImage* picture = nullptr;
    // The whole picture is to be presented: nothing is known of what the screen shows, as after a
    // start, a resize or a draw into a new image (the damage is then the whole picture, with no row
    // blocks). Otherwise the damage is all that differs from the frame before.
    bool whole = true;
    FrameDamage damage;
};
