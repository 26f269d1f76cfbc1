#pragma once
// The frame's damage: the part of g_frameImage that may differ from the picture it held before the
// last tick (what the previous frame drew plus what this one drew), as a few disjoint rectangles,
// so that a frontend presents only those instead of the whole screen.
#include <cstdint>

class CBlockMask;

// A rectangle of the picture, in picture coordinates (y = 0 is the top row): columns left to
// right - 1 and rows top to bottom - 1. Always inside the picture and never empty.
struct DamageRect {
    std::int32_t left, top, right, bottom;
};

const int MAX_DAMAGE_RECTS = 96;

struct FrameDamage {
    std::int32_t count;  // 0 when nothing changed
    DamageRect rects[MAX_DAMAGE_RECTS];
};

// The damage of the last StepAndDrawFrame, StartAnimation or ResizeAnimation; after the latter two
// it is the whole picture.
const FrameDamage& GetFrameDamage();

// Finer than the rectangles: the 16-column blocks of row y (picture coordinates) that may differ
// after the last StepAndDrawFrame, bit b of words[b / 64] for columns 16 b to 16 b + 15, written
// to `words` (room for MAX_DAMAGE_ROW_WORDS); returns how many words it wrote, enough for the
// picture's width. Every pixel of the picture outside these blocks is as it was before the tick,
// and every block set lies within GetFrameDamage()'s rectangles (cut at the right edge). 0,
// writing nothing, when the tick has no such detail (its damage is the whole picture by a start,
// a resize or another image) or y is outside the picture: then every pixel of the rectangles may
// differ.
const int MAX_DAMAGE_ROW_WORDS = 64;
std::int32_t GetFrameDamageRow(std::int32_t y, std::uint64_t* words);

// For the core's frame functions: the damage of the tick just drawn into g_frameImage, or the
// whole picture.
void UpdateFrameDamage();
void SetWholeFrameDamage();

// How the blocks that two frames wrote become rectangles: rows are taken in bands of bandRows
// (counted from row 0), the blocks either frame wrote in a band are joined across gaps of up to
// bridgeBlocks empty blocks into runs, each run is a rectangle as tall as the band, and a run with
// the same columns as one in the band above extends it.
struct DamageMerge {
    std::int32_t bandRows;
    std::int32_t bridgeBlocks;
};
extern const DamageMerge DEFAULT_DAMAGE_MERGE;

// The merge of two masks of one extent. Where it would give more than maxRects rectangles the
// bands and the bridges are doubled until it does not (at last one rectangle around everything).
// Returns the bands' height it used.
std::int32_t MergeDamage(const CBlockMask& before, const CBlockMask& now, DamageMerge merge,
                         std::int32_t maxRects, FrameDamage& out);
