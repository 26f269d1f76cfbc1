#pragma once
// The row renderer: the animation state drawn straight into a frontend's memory (image/row_target.h),
// row by row, each changed pixel written once, in the target's layout and at its scale.
#include <cstdint>

#include "image/frame.h"
#include "spiral/spiral_draw.h"

class CBlockMask;
class CRowTarget;

// Draws the live triangles over the screen extent (g_screenWidth x g_screenHeight) into `target`:
// every row whole when `whole` is asked, when the last row draw went into another target or
// other memory (CRowTarget::GetMemoryId) or had another extent; otherwise only the blocks the
// last draw into it wrote and those this one writes, so the target then holds exactly what
// DrawSpiral would leave in a picture of that extent. The same sums as DrawSpiral: adds with
// saturation of non-negative values give the same result in any order. Returns what DrawSpiral
// returns (both null for a whole draw, or for an empty extent, which draws nothing).
DrawnBlocks DrawSpiralRows(CRowTarget& target, bool whole);

// The same draw for a frontend that keeps several memories, each a few draws behind (a
// compositor holds a buffer while it shows it): `held` marks what the target's memory holds (the
// `now` of the last draw into it, of the screen extent; null when its memory holds nothing known,
// then every row is written whole). The blocks `held` marks and those this draw writes are
// written, so the target then holds exactly what DrawSpiral would leave; what it wrote is marked
// in `now`, made of the screen extent and emptied first. Touches nothing of DrawSpiralRows's own
// record of its last draw.
void DrawSpiralRowsHeld(CRowTarget& target, const CBlockMask* held, CBlockMask& now);

// DrawSpiralRows in two steps, for a target that stages the frame's damage
// (CRowTarget::StagesDamage), whose damage is worked out before its rows are written:
// MarkSpiralRows decides whole or not and marks the blocks the draw will write, and returns what
// DrawSpiralRows returns; WriteSpiralRows then writes every pixel of the `areas` (the frame's
// damage, disjoint) into the same target by area (CRowTarget::WriteAreaRow); nothing when
// MarkSpiralRows drew nothing.
DrawnBlocks MarkSpiralRows(CRowTarget& target, bool whole);
void WriteSpiralRows(CRowTarget& target, const DamageRect* areas, std::int32_t areaCount);

// Forgets the last row draw (the next is whole) and releases the row renderer's storage.
void ReleaseSpiralRows();
