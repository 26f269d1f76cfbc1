// A number per stage of the savers' tick, as they run it: ticks GAP_MS apart (50, the saver's
// timer: the caches have gone cold by the next tick), the memory read by a server on another core
// after each tick (bench/server_reader.h), each stage timed on the clock:
//   step    the animation's step (StepSpiral)
//   draw    the row renderer's walk, sums and block marks and the target's stores (DrawStateInto)
//   damage  the rectangles of the blocks the last draw and this one wrote (DamageBetweenDraws)
//   put     the server's copy of those rectangles out of the memory, on its own core
// Each round runs TICKS ticks into the real target, then TICKS into a target that stores nothing
// and records the runs it is handed; there "draw" is the walk, sums and marks alone (so the stores
// are the difference) and "floor" is the time to write those runs' device pixels into the memory
// with memset, the least any drawing of them can cost. Medians and the 10th-90th percentiles of
// each round, in microseconds:
//   build/native/bench/tovan_stage_bench [WIDTH HEIGHT SCALE [GAP_MS [TICKS [ROUNDS]]]] [--wayland]
//       [--target-only]
// (default 1920 1080 1 50 200 2; --target-only skips the phase without stores, for a profile). --wayland draws as tovan-wayland does (XRGB8888 with the top byte
// set, two buffers drawn alternately, each a tick behind) instead of tovan -root's X image. Give
// it two cores (taskset -c A,B): it runs on the first and the reader on the second. The walk's own
// split (sums, marks, span loads) comes from perf over the same run:
// bench/stage_profile.sh, which samples the run with perf and adds up its samples by stage.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "server_reader.h"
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

using Clock = std::chrono::steady_clock;

double Us(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Stores nothing; keeps the runs it was handed, in picture pixels.
class RunRecorder : public CRowTarget {
public:
    struct Run {
        std::int32_t y, left, right;
    };
    std::vector<Run> runs;
    void WriteRow(std::int32_t y, const std::uint8_t*, std::int32_t left, std::int32_t right) override
    {
        runs.push_back(Run{y, left, right});
    }
};

struct Memory {
    std::vector<std::uint8_t> pixels;
    CPixelFormatTarget x11;
    CXrgb8888Target wayland;
    CBlockMask held, drawn;
    bool drawnBefore = false;
    CRowTarget& Target(bool isWayland) { return isWayland ? static_cast<CRowTarget&>(wayland) : x11; }
};

enum Stage { kStep, kDraw, kDamage, kPut, kFloor, kStages };
const char* const kStageNames[kStages] = {"step", "draw", "damage", "put", "floor"};

struct Samples {
    std::vector<double> of[kStages];
    std::size_t runs = 0, rects = 0, ticks = 0;
};

void Percentiles(std::vector<double> v, double& p10, double& median, double& p90)
{
    if (v.empty()) {
        p10 = median = p90 = 0;
        return;
    }
    std::sort(v.begin(), v.end());
    p10 = v[v.size() / 10];
    median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    p90 = v[v.size() * 9 / 10];
}

}  // namespace

int main(int argc, char** argv)
{
    bool isWayland = false, targetOnly = false;
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wayland") == 0)
            isWayland = true;
        else if (std::strcmp(argv[i], "--target-only") == 0)
            targetOnly = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int defaults[] = {1920, 1080, 1, 50, 200, 2};
    for (std::size_t i = numbers.size(); i < 6; ++i)
        numbers.push_back(defaults[i]);
    const int width = numbers[0], height = numbers[1], scale = numbers[2], gapMs = numbers[3],
              ticks = numbers[4], rounds = numbers[5];
    if (width < 1 || height < 1 || scale < 1 || scale > MAX_PICTURE_SCALE || gapMs < 0 || ticks < 1 ||
        rounds < 1 || numbers.size() > 6) {
        std::fprintf(stderr,
                     "usage: tovan_stage_bench [WIDTH HEIGHT SCALE [GAP_MS [TICKS [ROUNDS]]]] [--wayland]"
                     " [--target-only]\n");
        return 2;
    }
    const int stride = width * 4;
    const int buffers = isWayland ? 2 : 1;
    std::vector<Memory> memories(buffers);
    PixelFormat format;
    MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format);
    for (Memory& m : memories) {
        m.pixels.assign(static_cast<std::size_t>(stride) * height, 0);
        m.x11.Bind(format, m.pixels.data(), stride, width, height, scale);
        m.wayland.Bind(m.pixels.data(), stride, width, height, 0, 0, scale);
    }
    ServerReader server(memories[0].pixels.data(), stride, width, height);
    RunRecorder recorder;
    recorder.runs.reserve(1 << 16);

    StartAnimation(ScaledExtent(width, scale), ScaledExtent(height, scale), 1);
    FrameDamage damage;
    int turn = 0;
    // One tick: the step, a draw into the next memory (or the recorder), its damage against what
    // the screen showed (the other buffer's last draw, or this memory's own), the server's copy.
    auto tick = [&](bool stores, Samples* samples) {
        Memory& m = memories[turn];
        Memory& shown = memories[(turn + buffers - 1) % buffers];
        turn = (turn + 1) % buffers;
        const Clock::time_point t0 = Clock::now();
        StepSpiral();
        const Clock::time_point t1 = Clock::now();
        recorder.runs.clear();
        std::swap(m.held, m.drawn);
        CRowTarget& target = stores ? m.Target(isWayland) : static_cast<CRowTarget&>(recorder);
        DrawStateInto(target, m.drawnBefore ? &m.held : nullptr, m.drawn);
        const Clock::time_point t2 = Clock::now();
        if (shown.drawnBefore && &shown != &m)
            DamageBetweenDraws(&shown.drawn, m.drawn, damage);
        else if (m.drawnBefore)
            DamageBetweenDraws(&m.held, m.drawn, damage);
        else
            damage.count = 0;
        const Clock::time_point t3 = Clock::now();
        m.drawnBefore = true;
        double floorUs = 0;
        if (!stores) {
            // The runs' device pixels written with memset: the stores any drawing must make.
            const Clock::time_point f0 = Clock::now();
            for (const RunRecorder::Run& r : recorder.runs) {
                const int left = r.left * scale, right = std::min(r.right * scale, width);
                for (int y = r.y * scale, end = std::min(y + scale, height); y < end; ++y)
                    std::memset(m.pixels.data() + static_cast<std::size_t>(y) * stride + left * 4, 0x40,
                                static_cast<std::size_t>(right - left) * 4);
            }
            floorUs = Us(Clock::now() - f0);
        }
        const long long putNs = server.Put(damage, scale, m.pixels.data());
        if (samples == nullptr)
            return;
        samples->of[kStep].push_back(Us(t1 - t0));
        samples->of[kDraw].push_back(Us(t2 - t1));
        samples->of[kDamage].push_back(Us(t3 - t2));
        samples->of[kPut].push_back(putNs / 1000.0);
        if (!stores)
            samples->of[kFloor].push_back(floorUs);
        samples->runs += recorder.runs.size();
        samples->rects += static_cast<std::size_t>(damage.count);
        ++samples->ticks;
    };

    for (int i = 0; i < kWarmUpFrames; ++i)
        tick(true, nullptr);
    std::printf("%dx%d at scale %d (a %dx%d picture), %s, ticks %d ms apart, server %s; us per tick,\n"
                "median [10th-90th percentile] of %d ticks a phase\n",
                width, height, scale, ScaledExtent(width, scale), ScaledExtent(height, scale),
                isWayland ? "tovan-wayland's two XRGB8888 buffers" : "tovan -root's X image", gapMs,
                server.OnAnotherCore() ? "on another core" : "on the same core (give two cores)", ticks);
    for (int round = 1; round <= rounds; ++round) {
        double drawMedian[2] = {0, 0};
        for (int phase = 0; phase < (targetOnly ? 1 : 2); ++phase) {
            const bool stores = phase == 0;
            Samples samples;
            for (int i = 0; i < ticks; ++i) {
                if (gapMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                tick(stores, &samples);
            }
            std::printf("round %d, %-26s", round, stores ? "into the target:" : "no stores, runs recorded:");
            for (int s = 0; s < kStages; ++s) {
                if (samples.of[s].empty())
                    continue;
                double p10, median, p90;
                Percentiles(samples.of[s], p10, median, p90);
                if (s == kDraw)
                    drawMedian[phase] = median;
                std::printf(" %s %.1f [%.1f-%.1f]", kStageNames[s], median, p10, p90);
            }
            if (stores)
                std::printf("; %.0f rectangles\n", static_cast<double>(samples.rects) / samples.ticks);
            else
                std::printf("; %.0f runs\n", static_cast<double>(samples.runs) / samples.ticks);
        }
        if (!targetOnly)
            std::printf("round %d, the stores (draw into the target less the draw without): %.1f\n", round,
                        drawMedian[0] - drawMedian[1]);
    }
    StopAnimation();
    return 0;
}
