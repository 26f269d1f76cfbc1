#pragma once
// One frame of the saver window: step, draw into g_frameImage, show it.
#include <windows.h>

// Steps and draws the animation and copies the whole frame, unscaled, to the top-left corner of
// the device context in one SetDIBitsToDevice call. Keeps no hold of the context.
void RenderFrame(HDC hdc);
