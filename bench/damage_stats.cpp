// Measures merge strategies of the frame's damage: for each, the rectangles a tick gives (the
// calls a frontend makes) and their area against the pixels that really changed, with no limit
// on the count (a build whose MAX_DAMAGE_RECTS is large shows the raw counts; the "coarsened"
// column tells how often the limit made the merge coarser). Not a test; run:
//   build/native/bench/tovan_damage_stats [frames]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "spiral/frame_damage.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_step.h"
#include "image/frame.h"

namespace {

struct Strategy {
    const char* name;
    DamageMerge merge;  // bandRows 0: one rectangle around everything
};

// The two numbers of each merge are rows per band and the gap that may be bridged. The zeros of
// the first row never reach MergeDamage: Measure puts the picture's height and width in their
// place.
const Strategy kStrategies[] = {
    {"bounding box", {0, 0}},
    {"bands 4, no bridge", {4, 0}},
    {"bands 8, no bridge", {8, 0}},
    {"bands 16, no bridge", {16, 0}},
    {"bands 16, bridge 2", {16, 2}},
    {"bands 24, bridge 1", {24, 1}},
    {"bands 32, no bridge", {32, 0}},
    {"bands 32, bridge 2", {32, 2}},
    {"bands 64, no bridge", {64, 0}},
    {"bands 64, bridge 2", {64, 2}},
    {"bands 64, bridge 4", {64, 4}},
    {"bands 128, bridge 4", {128, 4}},
};
const int kStrategyCount = sizeof kStrategies / sizeof kStrategies[0];

// Sums for one strategy over the measured ticks of all seeds. Measure divides them by the tick
// count when it prints; maxRects is the largest count of a single tick.
struct Totals {
    double rects = 0, area = 0;
    int maxRects = 0;
    int coarsened = 0;  // ticks where the limit of rectangles forced coarser bands
};

// Right and bottom are exclusive, so left 16, right 48, top 0, bottom 16 give 32 * 16 = 512.
// Widened before the product, as the sum is 64-bit.
std::int64_t Area(const FrameDamage& d)
{
    std::int64_t a = 0;
    for (int i = 0; i < d.count; ++i)
        a += static_cast<std::int64_t>(d.rects[i].right - d.rects[i].left) * (d.rects[i].bottom - d.rects[i].top);
    return a;
}

void Measure(int width, int height, int frames)
{
    const unsigned seeds[] = {1, 2, 3, 4};
    const int warmUp = 200;
    Totals totals[kStrategyCount];
    double changed = 0, marked = 0;
    int ticks = 0;
    for (unsigned seed : seeds) {
        StartAnimation(width, height, seed);
        g_frameImage.Create(width, height, 24);
        DrawnMemory memory;
        const std::size_t bytes = static_cast<std::size_t>(g_frameImage.GetStride()) * height;
        std::vector<std::uint8_t> last(bytes);
        for (int f = 0; f < warmUp + frames; ++f) {
            std::memcpy(last.data(), g_frameImage.GetBits(), bytes);
            StepSpiral();
            const bool known = memory.known;
            DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
            memory.Keep();  // now `held` is this draw's mask and `drawn` the last one's
            if (f < warmUp || !known)
                continue;
            ++ticks;
            // The pixels that changed.
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* a = g_frameImage.GetLinePtr(y);
                const std::uint8_t* b = last.data() + (a - g_frameImage.GetBits());
                for (int x = 0; x < width; ++x)
                    changed += a[3 * x] != b[3 * x] || a[3 * x + 1] != b[3 * x + 1] || a[3 * x + 2] != b[3 * x + 2];
            }
            const CBlockMask& before = memory.drawn;
            const CBlockMask& now = memory.held;
            for (int y = 0; y < height; ++y)
                for (int w = 0; w < now.GetWordsPerRow(); ++w)
                    marked += 16.0 * __builtin_popcountll(now.GetRow(y)[w] | before.GetRow(y)[w]);
            for (int s = 0; s < kStrategyCount; ++s) {
                FrameDamage damage;
                if (kStrategies[s].merge.bandRows == 0) {
                    MergeDamage(before, now, DamageMerge{height, width}, 1, damage);
                } else if (MergeDamage(before, now, kStrategies[s].merge, MAX_DAMAGE_RECTS, damage) !=
                           kStrategies[s].merge.bandRows) {
                    ++totals[s].coarsened;
                }
                totals[s].rects += damage.count;
                totals[s].area += Area(damage);
                totals[s].maxRects = damage.count > totals[s].maxRects ? damage.count : totals[s].maxRects;
            }
        }
    }
    std::printf("%dx%d, %d ticks (seeds 1-4, frames %d-%d): changed %.0f px/tick (%.2f%% of the picture), "
                "marked blocks %.0f px/tick (%.2fx changed)\n",
                width, height, ticks, warmUp + 1, warmUp + frames, changed / ticks,
                100.0 * changed / ticks / width / height, marked / ticks, marked / changed);
    std::printf("  %-22s %10s %8s %14s %10s %10s\n", "strategy", "rects/tick", "max", "area px/tick",
                "x changed", "coarsened");
    for (int s = 0; s < kStrategyCount; ++s)
        std::printf("  %-22s %10.1f %8d %14.0f %10.2f %9.1f%%\n", kStrategies[s].name, totals[s].rects / ticks,
                    totals[s].maxRects, totals[s].area / ticks, totals[s].area / changed,
                    100.0 * totals[s].coarsened / ticks);
}

}  // namespace

int main(int argc, char** argv)
{
    // Frames are per seed, after the warm-up: the default 300 gives at most 4 * 300 = 1200
    // measured ticks per size.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    Measure(1920, 1080, frames);
    Measure(3840, 2160, frames);
    return 0;
}
