#pragma once
// Frames pinned by their pixel hash (frame_hash.h): the seed, the size, the number of timer
// ticks, and the hash of the picture after them. Checked by the core's tests on Linux and Windows
// and by the renderer's PNG tests.
#include <cstdint>

struct PinnedFrame {
    std::uint32_t seed;
    int width, height;
    int frames;
    std::uint64_t hash;
};

const PinnedFrame kPinnedFrames[] = {
    {1, 640, 480, 200, 0x5ef97204da660bc4ull},
    {1766195298, 1024, 768, 100, 0x66eca267311947d3ull},
    {42, 201, 157, 333, 0x9a1ec53272978689ull},
    {7, 64, 48, 0, 0xf3fb6a6deb5af325ull},
};
