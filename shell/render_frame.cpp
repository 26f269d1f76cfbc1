#include "shell/render_frame.h"

#include "image/dib_image.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"

void RenderFrame(HDC hdc)
{
    const LONG width = g_screenWidth;
    const LONG height = g_screenHeight;
    StepAndDrawFrame();
    SetStretchBltMode(hdc, COLORONCOLOR);

    // 24 bits per pixel needs no colour table, so bmiColors stays unset.
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: the rows are stored bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biXPelsPerMeter = 1;
    info.bmiHeader.biYPelsPerMeter = 1;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biClrImportant = 0;

    // The bottom row comes first in memory, so its address is the start of the pixels; null
    // when the image has no storage, and then the copy draws nothing.
    const void* bits = g_frameImage.GetLinePtr(height - 1);
    SetDIBitsToDevice(hdc, 0, 0, width, height, 0, 0, 0, height, bits, &info, DIB_RGB_COLORS);
}
