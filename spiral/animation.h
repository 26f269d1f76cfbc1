#pragma once
// The animation as every frontend drives it, by the tick contract of image/frame.h: a start, a
// new extent, then each tick the step (StepSpiral, spiral/spiral_step.h), the draw of the state
// into each memory the frontend shows with that memory's mask, and the damage between two draws.
#include <cstddef>
#include <cstdint>

#include "image/frame.h"
#include "image/picture_extent.h"

class CAreaTarget;
class CRowTarget;
struct RowOutput;

// A fresh run: the extent (PictureExtent of each side), the random seed and a reset animation
// (which draws black).
void StartAnimation(int width, int height, unsigned int seed);

// A new extent while the animation goes on (a resized window). A mask of the old extent tells
// nothing of the new picture: the next draw with it is whole.
void ResizeAnimation(int width, int height);

// The picture's extent of the last start or resize (0 x 0 before any).
int PictureWidth();
int PictureHeight();

// The picture of the state as it is (no step) into a target that holds the whole picture:
// `held` is the mask of the last draw into the same memory (null when the memory holds nothing
// known, or a mask of another extent: then every row is written whole). The blocks `held` marks
// and those this draw writes are written, each row's runs once, nothing else. `drawn` is made of
// the picture's extent and marks the blocks this draw wrote: every pixel outside them is black.
// The pixels are those of a black picture with every live triangle added by
// CDibImage::AddGouraudQuad. An empty extent writes nothing and leaves `drawn` empty.
void DrawStateInto(CRowTarget& target, const CBlockMask* held, CBlockMask& drawn);

// The same draw into memory in the row buffer's own layout (a 24-bit picture of blue, green, red
// bytes of at least the picture's extent, its row y at rowZero + y * rowStep), summed in the
// memory's own rows with nothing copied: DrawSpiral's draw. `held` and `drawn` as above.
void DrawStateInPlace(std::uint8_t* rowZero, std::ptrdiff_t rowStep, const CBlockMask* held, CBlockMask& drawn);

// The same draw into several memories at once (the outputs of one picture, each a buffer a few
// ticks behind): one walk of the rows, each row summed once and handed to every output's target
// with the changed blocks of that output's own mask (RowOutput::held, as `held` above). `drawn`
// is the mask of this draw, the same for every output. At most CFlatQuadBatch::MAX_ROW_OUTPUTS.
void DrawStateInto(const RowOutput* outputs, int count, CBlockMask& drawn);

// The same draw for a target that holds only the damage (CAreaTarget), whose rectangles must be
// known before its rows: MarkState marks into `drawn` the blocks the draw writes (as
// DrawStateInto would), then, with the damage between the memory's last mask and `drawn`
// (DamageBetweenDraws), DrawStateAreas writes every pixel of the damage's rectangles into the
// target. Nothing when the extent is empty.
void MarkState(CBlockMask& drawn);
void DrawStateAreas(CAreaTarget& target, const CBlockMask& drawn, const FrameDamage& damage);

// What a screen that showed the draw of mask `shown` must update to show the draw of mask `drawn`:
// the rectangles of the blocks of both, merged, into `damage`. Nothing outside them differs.
// Without `shown` (what the screen shows is not known), or with a mask of another extent, the
// whole picture; nothing for an empty extent.
void DamageBetweenDraws(const CBlockMask* shown, const CBlockMask& drawn, FrameDamage& damage);

// The end of a run: the row renderer's storage released. Harmless when nothing was started.
void StopAnimation();
