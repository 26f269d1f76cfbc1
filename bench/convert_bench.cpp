// The X11 saver's conversion per tick at 1920x1080: only the tick's damage (what it presents)
// next to the whole frame (what it converted before). Each iteration steps and draws one frame
// with the timer paused, then times the conversion alone into a 32-bit image of the usual
// TrueColor layout. Counters: damaged rectangles and the damaged share of the picture per tick,
// and the share converted when only the changed blocks of the rectangles' rows are.
// Run: build/native/bench/tovan_convert_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/pixel_format.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"

namespace {

const int kWarmUpFrames = 400;  // long enough for 20 arms and their trails to be under way
const int kWidth = 1920;
const int kHeight = 1080;

struct Target {
    PixelFormat format;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

// Depth 24 in 32-bit pixels, red at bits 16 to 23: Xvfb's and most X servers' default visual.
void MakeTarget(Target& target)
{
    MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, target.format);
    target.stride = kWidth * 4;
    target.pixels.assign(static_cast<std::size_t>(target.stride) * kHeight, 0);
}

void WarmUp()
{
    StartAnimation(kWidth, kHeight, 1);
    for (int i = 0; i < kWarmUpFrames; ++i)
        StepAndDrawFrame();
}

void BM_ConvertDamage(benchmark::State& state)
{
    Target target;
    MakeTarget(target);
    WarmUp();
    double rects = 0, pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StepAndDrawFrame();
        const FrameDamage& damage = GetFrame().damage;
        state.ResumeTiming();
        for (int i = 0; i < damage.count; ++i) {
            const DamageRect& r = damage.rects[i];
            ConvertRect(g_frameImage, target.format, r.left, r.top, r.right, r.bottom,
                        target.pixels.data(), target.stride);
            pixels += static_cast<double>(r.right - r.left) * (r.bottom - r.top);
        }
        rects += damage.count;
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["rects"] = rects / ticks;
    state.counters["damaged_share"] = pixels / ticks / (static_cast<double>(kWidth) * kHeight);
}

// What the X11 saver converts: within the rectangles only the blocks of their rows that the tick
// changed (FrameDamage::RowBlocks), each row once (ConvertChangedBlocks). Counter: the converted share of the picture per tick.
void BM_ConvertDamageRows(benchmark::State& state)
{
    Target target;
    MakeTarget(target);
    WarmUp();
    // The share converted, over ticks before the timed ones.
    const int kCountedTicks = 100;
    double pixels = 0;
    std::uint64_t blocks[MAX_DAMAGE_ROW_WORDS];
    for (int tick = 0; tick < kCountedTicks; ++tick) {
        StepAndDrawFrame();
        const FrameDamage& damage = GetFrame().damage;
        for (int i = 0; i < damage.count; ++i) {
            const DamageRect& r = damage.rects[i];
            for (int y = r.top; y < r.bottom; ++y) {
                damage.RowBlocks(y, blocks);
                for (int x = r.left; x < r.right; ++x)
                    pixels += static_cast<double>((blocks[x >> 10] >> ((x >> 4) & 63)) & 1);
            }
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        StepAndDrawFrame();
        const FrameDamage& damage = GetFrame().damage;
        state.ResumeTiming();
        ConvertChangedBlocks(g_frameImage, target.format, damage, target.pixels.data(),
                             target.stride);
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["converted_share"] = pixels / kCountedTicks / (static_cast<double>(kWidth) * kHeight);
}

void BM_ConvertWholeFrame(benchmark::State& state)
{
    Target target;
    MakeTarget(target);
    WarmUp();
    for (auto _ : state) {
        state.PauseTiming();
        StepAndDrawFrame();
        state.ResumeTiming();
        ConvertFrame(g_frameImage, target.format, target.pixels.data(), target.stride);
        benchmark::DoNotOptimize(target.pixels.data());
        benchmark::ClobberMemory();
    }
}

// The changed blocks on a 3840x2160 screen at picture scale 1 (a 3840x2160 picture) and 2 (a
// 1920x1080 one, each pixel a 2x2 block: ConvertChangedBlocksScaled), as tovan -root converts
// them there. Counter: the screen's share written per tick.
void BM_ConvertChangedBlocksOn4K(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const int screenWidth = 3840, screenHeight = 2160;
    PixelFormat format;
    MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format);
    const int stride = screenWidth * 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * screenHeight, 0);
    StartAnimation(screenWidth / scale, screenHeight / scale, 1);
    for (int i = 0; i < kWarmUpFrames; ++i)
        StepAndDrawFrame();
    for (auto _ : state) {
        state.PauseTiming();
        StepAndDrawFrame();
        const FrameDamage& damage = GetFrame().damage;
        state.ResumeTiming();
        if (scale == 1)
            ConvertChangedBlocks(g_frameImage, format, damage, pixels.data(), stride);
        else
            ConvertChangedBlocksScaled(g_frameImage, format, scale, damage, pixels.data(), stride,
                                       screenWidth, screenHeight);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ConvertChangedBlocksOn4K)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertDamage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertDamageRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertWholeFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
