#pragma once
// The tick contract of every frontend (the Windows saver, tovan-render, the X11 saver, the Wayland
// saver, the page), and the rectangle rules they share.
//
// A frontend draws the animation into memory it shows (a picture, an X shared image, a wl_shm
// buffer, the page's staging buffer) and keeps, for each such memory, the mask of its last draw
// (DrawnMemory): outside that mask the memory is black. A tick is
//   1. the step (StepSpiral, spiral/spiral_step.h: state only, no pixels);
//   2. the draw of the state into each memory it shows now, with that memory's own mask
//      (DrawStateInto or DrawSpiral, spiral/animation.h, spiral/spiral_draw.h): the blocks the mask
//      holds and those the new draw writes are written, nothing else, so the memory ends up exactly
//      the picture however many ticks it missed; the new draw's blocks go into a mask of its own;
//   3. the damage between what the screen showed and what it shows now (DamageBetweenDraws: the
//      two masks made a few rectangles; the whole picture when what it showed is not known);
//   4. the put or commit of just that damage, at the frontend's scale.
// The masks are the caller's: a new memory, a new extent, or memory written by anything else has
// no mask (DrawnMemory::known false), and its next draw is whole. A repaint the platform asks for
// (WM_PAINT, Expose) puts the memory as it stands.
#include <cstdint>
#include <utility>

#include "image/block_mask.h"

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

// What differs between two draws: a few disjoint picture rectangles (none when nothing changed).
struct FrameDamage {
    std::int32_t count = 0;
    DamageRect rects[MAX_DAMAGE_RECTS];
};

// The masks of one memory that a frontend draws into and shows: what its last draw wrote, and
// room for the next draw's.
struct DrawnMemory {
    CBlockMask held;     // the blocks of the last draw into the memory, while `known`
    CBlockMask drawn;    // the draw being made
    bool known = false;  // false: the memory holds nothing known (new memory, a new extent)

    const CBlockMask* Held() const { return known ? &held : nullptr; }
    // After a draw into `drawn`: that is what the memory holds now.
    void Keep()
    {
        std::swap(held, drawn);
        known = true;
    }
    void Forget() { known = false; }
};
