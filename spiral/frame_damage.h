#pragma once
// The frame's damage from what two frames wrote: the blocks either marked become a few disjoint
// rectangles, so that a frontend presents only those instead of the whole screen.
#include <cstdint>

#include "image/frame.h"

class CBlockMask;

// How the blocks become rectangles: rows are taken in bands of bandRows (counted from row 0), the
// blocks either frame wrote in a band are joined across gaps of up to bridgeBlocks empty blocks
// into runs, each run a rectangle as tall as the band, and a run with the same columns as one in
// the band above extends it.
struct DamageMerge {
    std::int32_t bandRows;
    std::int32_t bridgeBlocks;
};
extern const DamageMerge DEFAULT_DAMAGE_MERGE;

// The rectangles of two masks of one extent, into out.count and out.rects (its row blocks are
// left alone). Where it would give more than maxRects rectangles the bands and the bridges are
// doubled until it does not (at last one rectangle around everything). Returns the bands' height
// it used.
std::int32_t MergeDamage(const CBlockMask& before, const CBlockMask& now, DamageMerge merge,
                         std::int32_t maxRects, FrameDamage& out);
