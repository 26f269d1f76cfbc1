#pragma once
// The animation as every frontend drives it: a start, a timer tick, a new size. Each hands back
// the frame (image/frame.h), the one thing a frontend presents.
#include <cstdint>

#include "image/frame.h"

class CBlockMask;
class CRowTarget;

// The picture's extent is signed 16-bit, as the Win32 shell stores it, so no side passes this.
// A screen or window larger than that is shown with the picture at its top-left corner and the
// rest black.
const std::int32_t MAX_PICTURE_EXTENT = 32767;

// The picture's extent on an axis of a screen or window of this many pixels: 0 to
// MAX_PICTURE_EXTENT.
std::int16_t PictureExtent(int pixels);

// A fresh run: the extent (PictureExtent of each side), the random seed, a reset animation and
// g_frameImage at 24 bits, black. Its frame is whole. Returns what CDibImage::Create returned.
int StartAnimation(int width, int height, unsigned int seed);

// A new extent while the animation goes on (a resized window): g_frameImage is made anew at it and
// the current state drawn into it; the frame is whole. Returns what CDibImage::Create returned.
int ResizeAnimation(int width, int height);

// One timer tick: StepSpiral, then DrawSpiral into g_frameImage, then the frame's damage. The
// frame after a start or a resize is whole too, so a frontend that presents only the ticks'
// frames shows the whole picture first. Without storage for the picture the damage is empty.
const Frame& StepAndDrawFrame();

// The frame of the last start, resize or tick.
const Frame& GetFrame();

// The animation drawn straight into a frontend's own memory (the row renderer,
// image/row_target.h), each changed pixel written once in the target's layout and at its scale;
// g_frameImage is then not used. The frames these hand back have no picture (the target holds
// it) and follow the presentation contract of image/frame.h.

// A fresh run for such a frontend: the extent (PictureExtent of each side), the random seed and
// a reset animation, as StartAnimation, with g_frameImage released. The next draw into a target
// is whole.
void StartAnimationExtent(int width, int height, unsigned int seed);

// A new extent while the animation goes on, as ResizeAnimation without g_frameImage. The next draw
// into a target is whole.
void ResizeAnimationExtent(int width, int height);

// One timer tick into `target`: StepSpiral, then the changed blocks of the picture written into
// it, and the frame's damage, in picture pixels. The picture is written whole, and the frame is
// whole, when the target's memory is not what the last draw wrote (a new target, new memory, a
// new extent); otherwise only the blocks the last frame or this one drew, and the damage covers
// them. An empty extent draws nothing and has no damage.
const Frame& StepAndDrawFrameInto(CRowTarget& target);

// The whole picture of the state as it is, without a step, into `target`: for a frontend's memory
// that is new or was lost (a start, a resize, a return from being unseen). Its frame is whole, so
// the next tick into the same memory writes only what changes.
const Frame& DrawWholeFrameInto(CRowTarget& target);

// For a frontend that keeps several memories, each a few ticks behind (a compositor holds the
// buffer it shows, so each of two buffers misses every other tick): the tick's step alone, and
// the state as it is drawn into any of them whenever it is shown. Each memory keeps the mask of
// its last draw; the draw writes what that mask and the new one mark, so the memory ends up
// exactly the picture however many ticks it missed.

// One timer tick's step, with no draw.
void StepAnimation();

// The picture of the state as it is into `target` (no step): `held` is the `drawn` of the last
// draw into the same memory (null when the memory holds nothing known, or a mask of another
// extent: then it is written whole). `drawn` is made of the picture's extent and marks the blocks
// this draw wrote: every pixel outside them is black.
void DrawStateInto(CRowTarget& target, const CBlockMask* held, CBlockMask& drawn);

// What a screen that showed the draw of mask `shown` must update to show the draw of mask `drawn`
// (two DrawStateInto masks of one extent): the rectangles of the blocks of both, merged as a
// tick's damage is, into `damage` (its masks left null). Nothing outside them differs.
void DamageBetweenDraws(const CBlockMask& shown, const CBlockMask& drawn, FrameDamage& damage);

// The picture's extent of the last start or resize (0 x 0 before any).
int PictureWidth();
int PictureHeight();

// The end of a run: g_frameImage and the row renderer's storage released. Harmless when nothing
// was started.
void StopAnimation();
