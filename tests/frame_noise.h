#pragma once
// Fills a frame's pixels with a fixed pseudo-random sequence, so that every channel value and every
// pixel differs from its neighbours: a conversion or a copy that takes a byte from the wrong place
// shows.
#include <cstdint>

#include "image/dib_image.h"

inline void FillNoise(CDibImage& frame, std::uint32_t seed)
{
    std::uint32_t state = seed;
    for (int y = 0; y < frame.GetHeight(); ++y) {
        std::uint8_t* row = frame.GetLinePtr(y);
        for (int i = 0; i < 3 * frame.GetWidth(); ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = static_cast<std::uint8_t>(state >> 24);
        }
    }
}
