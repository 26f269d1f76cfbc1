#pragma once
// One frame of the saver window: step, draw into g_frameImage, show what changed.
#include <windows.h>

#include "image/frame.h"

class CDibImage;

// What g_frameImage holds: the mask of its last draw (image/frame.h). Forgotten whenever the image
// is made anew, so that the next tick draws and shows the whole picture.
extern DrawnMemory g_frameMemory;
// What the last tick copied: the damage between its draw and the one before.
extern FrameDamage g_frameDamage;

// One timer tick: steps the animation, draws it into g_frameImage (DrawSpiral, with the image's
// mask) and copies to the device context, unscaled at its top-left corner (or in blocks of the
// picture scale), what differs from the last tick: the damage between the two draws, the whole
// picture after a start or a resize. Keeps no hold of the context.
void RenderFrame(HDC hdc);

// Copies the rectangles of the picture (picture coordinates, clipped to it) to the device
// context, each picture pixel (x, y) as the block of g_pictureScale x g_pictureScale device pixels
// from (x * scale, y * scale); blocks reaching past the context's edge are cut by its clipping.
// At scale 1 one SetDIBitsToDevice of the rectangle's rows each; at larger scales one
// StretchDIBits of them each, in the COLORONCOLOR mode, which at a whole factor repeats every
// pixel exactly. A picture not of the screen extent (or without storage) is not drawn: the bitmap
// header describes that extent.
void PresentFrameRects(HDC hdc, const CDibImage& picture, const DamageRect* rects, int count);

// Copies the whole picture to the top-left corner of the device context: the window's own repaint.
void PresentWholeFrame(HDC hdc, const CDibImage& picture);
