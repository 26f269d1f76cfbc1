// The X11 saver's own work per tick, the one pass (step, each changed row summed and written once
// into the usual 32-bit XRGB layout with the image's mask, the damage between the two draws). At
// 1920x1080 at scale 1 and 3840x2160 at scale 2; the target memory is as large as the screen.
// It is timed also as the saver runs it, with a server that
// copies each tick's damage out of the memory on another core between the ticks (outside the
// timing; bench/server_reader.h), so that the stores meet lines another core has read, warm and
// with cold caches. Run: taskset -c A,B build/native/bench/tovan_one_pass_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "convert/pixel_format.h"
#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"
#include "server_reader.h"

namespace {

// One tick into the target, by the tick contract of image/frame.h; the masks are the target's
// memory's (one target a run).
const FrameDamage& Tick(CRowTarget& target)
{
    static DrawnMemory memory;
    static FrameDamage damage;
    static const CRowTarget* last = nullptr;
    if (&target != last)
        memory.Forget();
    last = &target;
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
        const FrameDamage& damage = Tick(target);
        benchmark::DoNotOptimize(damage.count);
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
        const FrameDamage& damage = Tick(target);
        benchmark::DoNotOptimize(damage.count);
        benchmark::ClobberMemory();
    }
    StopAnimation();
}

// The one pass with the server's copy of each tick's damage after it, on another core, outside
// the timing. Range 3: 0 back to back; 1 the caches emptied before each tick; 2 the ticks 50 ms
// apart, as the saver's timer runs them (the core idles between, and the machine's other work
// takes the caches): what the running saver pays.
void BM_OnePassTickRead(benchmark::State& state)
{
    Screen screen(state);
    const bool cold = state.range(3) == 1, timer = state.range(3) == 2;
    CPixelFormatTarget target;
    target.Bind(screen.format, screen.pixels.data(), screen.stride, screen.width, screen.height, screen.scale);
    ServerReader server(screen.pixels.data(), screen.stride, screen.width, screen.height);
    StartAnimation(ScaledExtent(screen.width, screen.scale), ScaledExtent(screen.height, screen.scale), 1);
    for (int i = 0; i < kWarmUpFrames; ++i)
        server.Put(Tick(target), screen.scale);
    std::vector<unsigned char> evict(cold ? std::size_t{256} << 20 : 0, 1);
    double copied = 0;
    for (auto _ : state) {
        const FrameDamage& damage = Tick(target);
        benchmark::DoNotOptimize(damage.count);
        benchmark::ClobberMemory();
        state.PauseTiming();
        copied += static_cast<double>(server.Put(damage, screen.scale));
        if (cold)
            Evict(evict);
        if (timer)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
    state.counters["server_copy_us"] = copied / 1000.0 / static_cast<double>(state.iterations());
    state.counters["other_core"] = server.OnAnotherCore() ? 1 : 0;
    StopAnimation();
}

}  // namespace

BENCHMARK(BM_OnePassTickRead)->Args({1920, 1080, 1, 0})->Args({3840, 2160, 2, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnePassTickRead)->Args({1920, 1080, 1, 1})->Args({3840, 2160, 2, 1})->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_OnePassTickRead)->Args({1920, 1080, 1, 2})->Args({3840, 2160, 2, 2})->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_OnePassTickCold)->Args({1920, 1080, 1})->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_OnePassTick)->Args({1920, 1080, 1})->Args({3840, 2160, 2})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
