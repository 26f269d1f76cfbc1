#pragma once
// One frame of the saver window: step, draw into g_frameImage, show what changed.
#include <windows.h>

#include "image/frame.h"

class CDibImage;

// One timer tick: steps and draws the animation and presents its frame (PresentFrame). Keeps no
// hold of the context.
void RenderFrame(HDC hdc);

// Copies to the device context, unscaled at its top-left corner, what the frame says may have
// changed: its damage, which is the whole picture after a start or a resize.
void PresentFrame(HDC hdc, const Frame& frame);

// Copies the rectangles of the picture (picture coordinates, clipped to it) to the same places of
// the device context, one SetDIBitsToDevice of the rectangle's rows each. A picture not of the
// screen extent (or without storage) is not drawn: the bitmap header describes that extent.
void PresentFrameRects(HDC hdc, const CDibImage& picture, const DamageRect* rects, int count);

// Copies the whole picture to the top-left corner of the device context: the window's own repaint.
void PresentWholeFrame(HDC hdc, const CDibImage& picture);
