// A fixed run for callgrind, the X11 saver's work for ticks 401 to 800 of seed 1 at a screen size
// and scale, by the frame path (step, DrawSpiral, damage, the changed blocks converted into the
// usual 32-bit layout) or by the one pass (StepAndDrawFrameInto a target of that layout). Only
// ProfiledTicks is counted:
//   valgrind --tool=callgrind --toggle-collect="*ProfiledTicks*"
//       build/native/bench/tovan_tick_profile one-pass 1920 1080 1
// and the instructions per tick are the total over 400.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/pixel_format.h"
#include "convert/picture_scale.h"
#include "image/frame.h"
#include "spiral/animation.h"

namespace {

const int kWarmUpFrames = 400;
const int kProfiledFrames = 400;

struct Screen {
    PixelFormat format;
    int width, height, scale, stride;
    std::vector<std::uint8_t> pixels;
    CPixelFormatTarget target;
};

void FramePathTick(Screen& s)
{
    const Frame& frame = StepAndDrawFrame();
    if (s.scale == 1)
        ConvertChangedBlocks(*frame.picture, s.format, frame.damage, s.pixels.data(), s.stride);
    else
        ConvertChangedBlocksScaled(*frame.picture, s.format, s.scale, frame.damage, s.pixels.data(),
                                   s.stride, s.width, s.height);
}

__attribute__((noinline)) long ProfiledTicks(Screen& s, bool onePass)
{
    long damaged = 0;
    for (int i = 0; i < kProfiledFrames; ++i) {
        if (onePass) {
            damaged += StepAndDrawFrameInto(s.target).damage.count;
        } else {
            FramePathTick(s);
            damaged += GetFrame().damage.count;
        }
    }
    return damaged;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "one-pass") != 0 && std::strcmp(argv[1], "frame") != 0)) {
        std::fprintf(stderr, "usage: tovan_tick_profile one-pass|frame WIDTH HEIGHT SCALE\n");
        return 2;
    }
    const bool onePass = std::strcmp(argv[1], "one-pass") == 0;
    Screen s;
    s.width = std::atoi(argv[2]);
    s.height = std::atoi(argv[3]);
    s.scale = std::atoi(argv[4]);
    if (s.width < 1 || s.height < 1 || s.scale < 1 || s.scale > MAX_PICTURE_SCALE)
        return 2;
    s.stride = 4 * s.width;
    s.pixels.assign(static_cast<std::size_t>(s.stride) * s.height, 0);
    MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, s.format);
    s.target.Bind(s.format, s.pixels.data(), s.stride, s.width, s.height, s.scale);
    const int pw = ScaledExtent(s.width, s.scale), ph = ScaledExtent(s.height, s.scale);
    if (onePass) {
        StartAnimationExtent(pw, ph, 1);
        for (int i = 0; i < kWarmUpFrames; ++i)
            StepAndDrawFrameInto(s.target);
    } else {
        StartAnimation(pw, ph, 1);
        for (int i = 0; i < kWarmUpFrames; ++i)
            FramePathTick(s);
    }
    std::printf("%ld rectangles over %d ticks\n", ProfiledTicks(s, onePass), kProfiledFrames);
    StopAnimation();
    return 0;
}
