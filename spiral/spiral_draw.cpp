#include "spiral/spiral_draw.h"

#include "common/random15.h"
#include "image/dib_image.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

void DrawSpiral(CDibImage& image)
{
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    image.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
    for (const Particle& p : g_particles) {
        if (p.live != 1)
            continue;
        const COLORREF c = PackColor(p.red, p.green, p.blue);
        // The triangle as a quadrilateral whose third corner is given twice.
        image.AddGouraudQuad(p.x1, p.y1, p.x2, p.y2, p.x3, p.y3, p.x3, p.y3, c, c, c, c);
    }
}

void StepAndDrawFrame()
{
    StepSpiral();
    DrawSpiral(g_frameImage);
}

int StartAnimation(int width, int height, unsigned int seed)
{
    SeedRandom15(seed);
    ResetSpiral();
    return ResizeAnimation(width, height);  // a reset animation draws black
}

int ResizeAnimation(int width, int height)
{
    g_screenWidth = static_cast<std::int16_t>(width);
    g_screenHeight = static_cast<std::int16_t>(height);
    const int created = g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    DrawSpiral(g_frameImage);
    return created;
}
