#include "shell/render_frame.h"

#include <cstdint>

#include "image/dib_image.h"
#include "image/frame.h"
#include "shell/saver_globals.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

namespace {

// 24 bits per pixel needs no colour table, so bmiColors stays unset.
void DescribeFrame(BITMAPINFO& info, LONG width, LONG height)
{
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
}

}  // namespace

void PresentFrameRects(HDC hdc, const CDibImage& picture, const DamageRect* rects, int count)
{
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    // The header describes the image at the screen extent; an image of another extent (or none,
    // after a failed allocation) would be read past its end, so nothing is drawn.
    if (picture.GetWidth() != width || picture.GetHeight() != height ||
        picture.GetLinePtr(0) == nullptr)
        return;
    // COLORONCOLOR drops or repeats whole pixels, blending none: at a whole factor every picture
    // pixel becomes a block of its own colour.
    SetStretchBltMode(hdc, COLORONCOLOR);
    const std::int32_t scale = g_pictureScale > 1 ? g_pictureScale : 1;
    BITMAPINFO info;
    DescribeFrame(info, width, height);
    BITMAPINFO rows = info;
    for (int i = 0; i < count; ++i) {
        // Clipped to the picture, so that no row outside the buffer is handed over.
        DamageRect clipped = rects[i];
        if (!ClipRect(clipped, width, height))
            continue;
        const std::int32_t left = clipped.left;
        const std::int32_t top = clipped.top;
        const std::int32_t right = clipped.right;
        const std::int32_t bottom = clipped.bottom;
        // Only the rectangle's rows are handed over: under Wine each call converts what it is
        // given through a buffer of that size. Scan lines count from the bottom row, and so does
        // the source's y: the rectangle's bottom row, picture row bottom - 1, is scan line
        // height - bottom, the first of the rows handed over, which start at its address.
        const std::int32_t firstScan = height - bottom;
        const std::int32_t scans = bottom - top;
        if (scale == 1) {
            SetDIBitsToDevice(hdc, left, top, static_cast<DWORD>(right - left),
                              static_cast<DWORD>(scans), left, firstScan,
                              static_cast<UINT>(firstScan), static_cast<UINT>(scans),
                              picture.GetLinePtr(bottom - 1), &info, DIB_RGB_COLORS);
            continue;
        }
        // The same rows, described as a bitmap of their own (its bottom row first, at its
        // address), so that StretchDIBits reads nothing else and its source y of 0 is
        // unambiguous. At most 32767 x 8 device pixels an axis: no overflow.
        rows.bmiHeader.biHeight = scans;
        StretchDIBits(hdc, left * scale, top * scale, (right - left) * scale, scans * scale, left,
                      0, right - left, scans, picture.GetLinePtr(bottom - 1), &rows,
                      DIB_RGB_COLORS, SRCCOPY);
    }
}

void PresentWholeFrame(HDC hdc, const CDibImage& picture)
{
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    if (width <= 0 || height <= 0)
        return;
    const DamageRect whole = {0, 0, width, height};
    PresentFrameRects(hdc, picture, &whole, 1);
}

DrawnMemory g_frameMemory;
FrameDamage g_frameDamage;

void RenderFrame(HDC hdc)
{
    StepSpiral();
    DrawSpiral(g_frameImage, g_frameMemory.Held(), g_frameMemory.drawn);
    DamageBetweenDraws(g_frameMemory.Held(), g_frameMemory.drawn, g_frameDamage);
    g_frameMemory.Keep();
    PresentFrameRects(hdc, g_frameImage, g_frameDamage.rects, g_frameDamage.count);
}
