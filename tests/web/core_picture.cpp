// The core's picture after a run in which the extent changes at given ticks, as a binary PPM: the
// reference for the browser page's resize test (tovan-render has no resizes).
//   web_core_picture WIDTH HEIGHT SEED FRAMES [AFTER_TICK WIDTH HEIGHT]... OUT.ppm
// A resize AFTER_TICK t happens once t ticks have run, before the next one.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

namespace {

struct Resize {
    long afterTick;
    int width, height;
};

bool ReadNumber(const char* text, long min, long max, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= min && value <= max;
}

int Usage()
{
    std::fprintf(stderr, "usage: web_core_picture WIDTH HEIGHT SEED FRAMES [AFTER_TICK WIDTH HEIGHT]... OUT.ppm\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || (argc - 6) % 3 != 0)
        return Usage();
    long width, height, seed, frames;
    if (!ReadNumber(argv[1], 1, 32767, width) || !ReadNumber(argv[2], 1, 32767, height) ||
        !ReadNumber(argv[3], 0, 4294967295L, seed) || !ReadNumber(argv[4], 0, 1000000, frames))
        return Usage();
    std::vector<Resize> resizes;
    for (int i = 5; i + 3 < argc; i += 3) {
        long at, w, h;
        if (!ReadNumber(argv[i], 0, frames, at) || !ReadNumber(argv[i + 1], 1, 32767, w) ||
            !ReadNumber(argv[i + 2], 1, 32767, h))
            return Usage();
        resizes.push_back({at, static_cast<int>(w), static_cast<int>(h)});
    }
    StartAnimation(width, height, static_cast<unsigned>(seed));
    if (g_frameImage.Create(g_screenWidth, g_screenHeight, 24) != 1)
        return 1;
    DrawnMemory memory;
    for (long tick = 0;; ++tick) {
        for (const Resize& r : resizes) {
            if (r.afterTick != tick)
                continue;
            ResizeAnimation(r.width, r.height);
            if (g_frameImage.Create(g_screenWidth, g_screenHeight, 24) != 1)
                return 1;
            memory.Forget();
            // The state as it is, drawn into the new picture before the next tick.
            DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
            memory.Keep();
        }
        if (tick == frames)
            break;
        StepSpiral();
        DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
        memory.Keep();
    }
    std::FILE* out = std::fopen(argv[argc - 1], "wb");
    if (out == nullptr)
        return 1;
    const int w = g_frameImage.GetWidth(), h = g_frameImage.GetHeight();
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(3 * static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        const unsigned char* bgr = g_frameImage.GetLinePtr(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = bgr[3 * x + 2];
            row[3 * x + 1] = bgr[3 * x + 1];
            row[3 * x + 2] = bgr[3 * x];
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
