// Steady-state cost of one timer tick of the Windows saver and tovan-render (step, DrawSpiral into
// the 24-bit picture with its mask, the damage between the two draws) next to a plain memset of
// the same frame buffer, at full-HD and 4K. Run: build/native/bench/tovan_bench
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_step.h"

namespace {

const int kWarmUpFrames = 400;  // long enough for 20 arms and their trails to be under way

DrawnMemory g_memory;
FrameDamage g_damage;

void Start(int width, int height)
{
    StartAnimation(width, height, 1);
    g_frameImage.Create(width, height, 24);
    g_memory.Forget();
}

void StepAndDrawFrame()
{
    StepSpiral();
    DrawSpiral(g_frameImage, g_memory.Held(), g_memory.drawn);
    DamageBetweenDraws(g_memory.Held(), g_memory.drawn, g_damage);
    g_memory.Keep();
}

void BM_StepAndDrawFrame(benchmark::State& state)
{
    Start(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (int i = 0; i < kWarmUpFrames; ++i)
        StepAndDrawFrame();
    for (auto _ : state) {
        StepAndDrawFrame();
        benchmark::DoNotOptimize(g_frameImage.GetBits());
        benchmark::DoNotOptimize(g_damage.count);
        benchmark::ClobberMemory();
    }
}

// The same tick with the caches emptied before each one (by writing a buffer larger than the
// last-level cache, outside the timing), as a saver meets them 50 ms after its last tick.
void BM_StepAndDrawFrameCold(benchmark::State& state)
{
    Start(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (int i = 0; i < kWarmUpFrames; ++i)
        StepAndDrawFrame();
    std::vector<unsigned char> evict(std::size_t{256} << 20, 1);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < evict.size(); i += 64)
            evict[i] = static_cast<unsigned char>(evict[i] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
        StepAndDrawFrame();
        benchmark::DoNotOptimize(g_frameImage.GetBits());
        benchmark::DoNotOptimize(g_damage.count);
        benchmark::ClobberMemory();
    }
}

void BM_MemsetFrame(benchmark::State& state)
{
    Start(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::size_t bytes = static_cast<std::size_t>(g_frameImage.GetStride()) * g_frameImage.GetHeight();
    for (auto _ : state) {
        std::memset(g_frameImage.GetBits(), 0, bytes);
        benchmark::DoNotOptimize(g_frameImage.GetBits());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_StepAndDrawFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepAndDrawFrameCold)->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_MemsetFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
