// The X11 saver's own work per tick: step, each changed row summed and written once into the
// usual 32-bit XRGB layout (DrawStateInto with the image's mask), the damage between the two
// draws; warm and with cold caches. At 1920x1080 at scale 1 and 3840x2160 at scale 2; the target
// memory is as large as the screen. Run: build/native/bench/tovan_one_pass_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/pixel_format.h"
#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"

namespace {

// One tick into the target, by the tick contract of image/frame.h.
const FrameDamage& Tick(CRowTarget& target)
{
    static DrawnMemory memory;
    static FrameDamage damage;
    StepSpiral();
    DrawStateInto(target, memory.Held(), memory.drawn);
    DamageBetweenDraws(memory.Held(), memory.drawn, damage);
    memory.Keep();
    return damage;
}

const int kWarmUpFrames = 400;  // long enough for 20 arms and their trails to be under way

struct Screen {
    PixelFormat format;
    int width = 0, height = 0, scale = 1, stride = 0;
    std::vector<std::uint8_t> pixels;
    explicit Screen(const benchmark::State& state)
        : width(static_cast<int>(state.range(0))), height(static_cast<int>(state.range(1))),
          scale(static_cast<int>(state.range(2))), stride(width * 4),
          pixels(static_cast<std::size_t>(stride) * height, 0)
    {
        MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format);
    }
};

void BM_OnePassTick(benchmark::State& state)
{
    Screen screen(state);
    CPixelFormatTarget target;
    target.Bind(screen.format, screen.pixels.data(), screen.stride, screen.width, screen.height, screen.scale);
    StartAnimation(ScaledExtent(screen.width, screen.scale), ScaledExtent(screen.height, screen.scale), 1);
    for (int i = 0; i < kWarmUpFrames; ++i)
        Tick(target);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tick(target).count);
        benchmark::DoNotOptimize(screen.pixels.data());
        benchmark::ClobberMemory();
    }
    StopAnimation();
}

// The caches emptied before each tick (a buffer larger than the last-level cache written, outside
// the timing), as a saver meets them 50 ms after its last tick on a busy machine.
void Evict(std::vector<unsigned char>& evict)
{
    for (std::size_t i = 0; i < evict.size(); i += 64)
        evict[i] = static_cast<unsigned char>(evict[i] + 1);
    benchmark::ClobberMemory();
}

void BM_OnePassTickCold(benchmark::State& state)
{
    Screen screen(state);
    CPixelFormatTarget target;
    target.Bind(screen.format, screen.pixels.data(), screen.stride, screen.width, screen.height, screen.scale);
    StartAnimation(ScaledExtent(screen.width, screen.scale), ScaledExtent(screen.height, screen.scale), 1);
    for (int i = 0; i < kWarmUpFrames; ++i)
        Tick(target);
    std::vector<unsigned char> evict(std::size_t{256} << 20, 1);
    for (auto _ : state) {
        state.PauseTiming();
        Evict(evict);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Tick(target).count);
        benchmark::ClobberMemory();
    }
    StopAnimation();
}

}  // namespace

BENCHMARK(BM_OnePassTickCold)->Args({1920, 1080, 1})->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_OnePassTick)->Args({1920, 1080, 1})->Args({3840, 2160, 2})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
