// Steady-state cost of the programs' own tick, warm, at 1920x1080 and at 3840x2160 at scale 2:
// tovan -root's (DrawStateInto its 32-bit X image with the image's mask) and tovan-wayland's (the step, then the
// state drawn into one of two XRGB8888 buffers in turn, each a tick behind, and the damage against
// the other), next to a memset of that 32-bit memory. Run: build/native/bench/tovan_bench
// tovan-wayland's tick on one, two and three outputs, walked once for all or once an output.
// (bench/tovan_one_pass_bench adds the server's reads and cold caches; tovan_stage_bench splits
// the tick into its stages.)
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "convert/picture_scale.h"
#include "convert/pixel_format.h"
#include "convert/xrgb_target.h"
#include "image/block_mask.h"
#include "image/frame.h"
#include "image/row_target.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"

namespace {

const int kWarmUpFrames = 400;  // long enough for 20 arms and their trails to be under way

struct Screen {
    int width, height, scale, stride;
    std::vector<std::uint8_t> pixels;
    explicit Screen(const benchmark::State& state)
        : width(static_cast<int>(state.range(0))), height(static_cast<int>(state.range(1))),
          scale(static_cast<int>(state.range(2))), stride(width * 4),
          pixels(static_cast<std::size_t>(stride) * height, 0)
    {
    }
};

// The warm-up, then the timed ticks, each one's damage kept from the optimiser; the animation
// stopped after.
template <typename Tick>
void TimeTicks(benchmark::State& state, Tick& tick, const FrameDamage& damage)
{
    for (int i = 0; i < kWarmUpFrames; ++i)
        tick();
    for (auto _ : state) {
        tick();
        benchmark::DoNotOptimize(damage.count);
        benchmark::ClobberMemory();
    }
    StopAnimation();
}

void BM_X11Tick(benchmark::State& state)
{
    Screen screen(state);
    PixelFormat format;
    MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format);
    CPixelFormatTarget target;
    target.Bind(format, screen.pixels.data(), screen.stride, screen.width, screen.height, screen.scale);
    StartAnimation(ScaledExtent(screen.width, screen.scale), ScaledExtent(screen.height, screen.scale), 1);
    DrawnMemory memory;
    FrameDamage damage;
    auto tick = [&] {
        StepSpiral();
        DrawStateInto(target, memory.Held(), memory.drawn);
        DamageBetweenDraws(memory.Held(), memory.drawn, damage);
        memory.Keep();
    };
    TimeTicks(state, tick, damage);
}

void BM_WaylandTick(benchmark::State& state)
{
    Screen buffers[2] = {Screen(state), Screen(state)};
    CXrgb8888Target targets[2];
    CBlockMask held[2], drawn[2];
    for (int b = 0; b < 2; ++b)
        targets[b].Bind(buffers[b].pixels.data(), buffers[b].stride, buffers[b].width, buffers[b].height, 0, 0,
                        buffers[b].scale);
    StartAnimation(ScaledExtent(buffers[0].width, buffers[0].scale),
                   ScaledExtent(buffers[0].height, buffers[0].scale), 1);
    FrameDamage damage;
    int turn = 0, draws = 0;
    auto tick = [&] {
        StepSpiral();
        std::swap(held[turn], drawn[turn]);
        DrawStateInto(targets[turn], draws >= 2 ? &held[turn] : nullptr, drawn[turn]);
        if (draws >= 1)
            DamageBetweenDraws(&drawn[1 - turn], drawn[turn], damage);
        ++draws;
        turn = 1 - turn;
    };
    TimeTicks(state, tick, damage);
}

// tovan-wayland's tick on range(0) outputs of 1920x1080 side by side (one picture of 1920 n x
// 1080), each output's buffer a tick behind: the rows walked once for every output
// (DrawStateInto of all of them, range(1) 1), or once an output (range(1) 0).
void BM_OutputsTick(benchmark::State& state)
{
    const int outputs = static_cast<int>(state.range(0));
    const bool oneWalk = state.range(1) == 1;
    const int width = 1920, height = 1080, stride = 4 * width;
    struct Buffer {
        std::vector<std::uint8_t> pixels;
        CXrgb8888Target target;
        CBlockMask held;
        bool known = false;
    };
    std::vector<Buffer> buffers(static_cast<std::size_t>(2 * outputs));
    for (int b = 0; b < 2 * outputs; ++b) {
        Buffer& buffer = buffers[static_cast<std::size_t>(b)];
        buffer.pixels.assign(static_cast<std::size_t>(stride) * height, 0);
        buffer.target.Bind(buffer.pixels.data(), stride, width, height, (b % outputs) * width, 0, 1);
    }
    StartAnimation(outputs * width, height, 1);
    CBlockMask drawn;
    FrameDamage damage;
    std::vector<RowOutput> walk(static_cast<std::size_t>(outputs));
    int turn = 0;
    auto tick = [&] {
        StepSpiral();
        Buffer* now = &buffers[static_cast<std::size_t>(turn * outputs)];
        for (int o = 0; o < outputs; ++o)
            walk[static_cast<std::size_t>(o)] = RowOutput{&now[o].target, now[o].known ? &now[o].held : nullptr};
        if (oneWalk)
            DrawStateInto(walk.data(), outputs, drawn);
        for (int o = 0; o < outputs; ++o) {
            if (!oneWalk)
                DrawStateInto(now[o].target, walk[static_cast<std::size_t>(o)].held, drawn);
            Buffer& other = buffers[static_cast<std::size_t>((1 - turn) * outputs + o)];
            DamageBetweenDraws(other.known ? &other.held : nullptr, drawn, damage);
            now[o].held = drawn;
            now[o].known = true;
        }
        turn = 1 - turn;
    };
    TimeTicks(state, tick, damage);
}

void BM_Memset32BitFrame(benchmark::State& state)
{
    Screen screen(state);
    for (auto _ : state) {
        std::memset(screen.pixels.data(), 0, screen.pixels.size());
        benchmark::DoNotOptimize(screen.pixels.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_X11Tick)->Args({1920, 1080, 1})->Args({3840, 2160, 2})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaylandTick)->Args({1920, 1080, 1})->Args({3840, 2160, 2})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputsTick)->ArgsProduct({{1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memset32BitFrame)->Args({1920, 1080, 1})->Args({3840, 2160, 2})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
