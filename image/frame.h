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

    bool HasRowBlocks() const { return now != nullptr; }
    // The blocks of row y that may differ, bit b of words[b / 64] for columns 16 b to 16 b + 15,
    // written to `words` (room for MAX_DAMAGE_ROW_WORDS). Returns how many words it wrote, enough
    // for the picture's width; 0, writing nothing, without row blocks or for a y outside the
    // picture: then every pixel of the rectangles may differ.
    std::int32_t RowBlocks(std::int32_t y, std::uint64_t* words) const;
};

struct Frame {
    const CDibImage* picture = nullptr;
    // The whole picture is to be presented: nothing is known of what the screen shows, as after a
    // start, a resize or a draw into a new image (the damage is then the whole picture, with no row
    // blocks). Otherwise the damage is all that differs from the frame before.
    bool whole = true;
    FrameDamage damage;
};
