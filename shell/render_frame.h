#pragma once
// One frame of the saver window: step, draw into g_frameImage, show what changed.
#include <windows.h>

#include "spiral/frame_damage.h"

// Steps and draws the animation and copies to the device context, unscaled at its top-left
// corner, what may have changed: the frame's damage. The whole picture instead on the first
// frame after PresentWholeOnNextFrame and whenever the extent differs from the last frame's.
// Keeps no hold of the context.
void RenderFrame(HDC hdc);

// The next RenderFrame presents the whole picture: for a new window, which shows none of it yet.
void PresentWholeOnNextFrame();

// Copies the rectangles of g_frameImage (picture coordinates, inside the picture) to the same
// places of the device context, one SetDIBitsToDevice of the rectangle's rows each.
void PresentFrameRects(HDC hdc, const DamageRect* rects, int count);

// Copies the whole of g_frameImage to the top-left corner of the device context.
void PresentWholeFrame(HDC hdc);
