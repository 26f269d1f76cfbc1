#pragma once
// The core's picture after a number of timer ticks from a given seed, as every frontend shows it.
#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "spiral/animation.h"

inline const CDibImage& RenderCoreFrame(int width, int height, unsigned seed, int frames)
{
    StartAnimation(width, height, seed);
    for (int i = 0; i < frames; ++i)
        StepAndDrawFrame();
    return g_frameImage;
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
