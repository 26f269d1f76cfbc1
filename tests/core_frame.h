#pragma once
// The core's picture after a number of timer ticks from a given seed, as every frontend shows it,
// and the plain reference the row renderer is held to.
#include <cstdint>
#include <vector>

#include "common/colorref.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"


// g_frameImage driven as the Windows saver and tovan-render drive it, with the mask of its last
// draw in `memory`: a start (a new black picture at the extent), a new extent (a new picture with
// the state drawn into it, shown whole at the next tick), a tick. Start and resize return what
// CDibImage::Create returned.
inline DrawnMemory& TestFrameMemory()
{
    static DrawnMemory memory;
    return memory;
}
inline int StartCoreFrame(int width, int height, unsigned seed, DrawnMemory& memory = TestFrameMemory())
{
    StartAnimation(width, height, seed);
    memory.Forget();
    return g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
}
inline int ResizeCoreFrame(int width, int height, DrawnMemory& memory = TestFrameMemory())
{
    ResizeAnimation(width, height);
    const int created = g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    DrawSpiral(g_frameImage, nullptr, memory.drawn);
    memory.Forget();
    return created;
}
inline void StepCoreFrame(DrawnMemory& memory = TestFrameMemory())
{
    StepSpiral();
    DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
    memory.Keep();
}

// g_frameImage after a start at width x height from `seed` and `frames` ticks.
inline const CDibImage& RenderCoreFrame(int width, int height, unsigned seed, int frames)
{
    StartCoreFrame(width, height, seed);
    for (int i = 0; i < frames; ++i)
        StepCoreFrame();
    return g_frameImage;
}

// The plain reference of a draw: the screen extent cleared to black with CDibImage::FillRect and
// every live particle added with one CDibImage::AddGouraudQuad, its third corner given twice.
inline void DrawReferencePicture(CDibImage& image)
{
    image.FillRect(0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
    for (int i = 0; i < MAX_PARTICLES; ++i) {
        const Particle& p = g_particles[i];
        if (p.live != 1)
            continue;
        const COLORREF c = PackColor(p.red, p.green, p.blue);
        image.AddGouraudQuad(p.x1, p.y1, p.x2, p.y2, p.x3, p.y3, p.x3, p.y3, c, c, c, c);
    }
}

// The picture as a screenshot reads it: red, green, blue bytes, top row first.
inline std::vector<std::uint8_t> PictureRgb(const CDibImage& image)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.GetWidth()) * image.GetHeight() * 3);
    for (int y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* row = image.GetLinePtr(y);
        for (int x = 0; x < image.GetWidth(); ++x) {
            rgb.push_back(row[3 * x + 2]);
            rgb.push_back(row[3 * x + 1]);
            rgb.push_back(row[3 * x]);
        }
    }
    return rgb;
}
