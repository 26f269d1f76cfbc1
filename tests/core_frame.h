#pragma once
// The core's picture after a number of timer ticks from a given seed, as every frontend shows it.
#include "image/dib_image.h"
#include "spiral/animation.h"

inline const CDibImage& RenderCoreFrame(int width, int height, unsigned seed, int frames)
{
    StartAnimation(width, height, seed);
    for (int i = 0; i < frames; ++i)
        StepAndDrawFrame();
    return g_frameImage;
}
