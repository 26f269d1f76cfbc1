#pragma once
// The animation as every frontend drives it: a start, a timer tick, a new size. Each hands back
// the frame (image/frame.h), the one thing a frontend presents.
#include <cstdint>

#include "image/frame.h"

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
