// A fixed run for callgrind, a saver's work for ticks 401 to 800 of seed 1 at a screen size and
// scale: the X11 saver's (one-pass: DrawStateInto a target of the usual 32-bit layout) or the
// Windows saver's (picture: DrawSpiral into the 24-bit picture at scale 1), each with the damage
// between its draws. Only ProfiledTicks is counted:
//   valgrind --tool=callgrind --toggle-collect="*ProfiledTicks*"
//       build/native/bench/tovan_tick_profile one-pass 1920 1080 1
// and the instructions per tick are the total over 400.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/pixel_format.h"
#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_step.h"

namespace {

const int kWarmUpFrames = 400;
const int kProfiledFrames = 400;

struct Screen {
    PixelFormat format;
    int width, height, scale, stride;
    std::vector<std::uint8_t> pixels;
    CPixelFormatTarget target;
    DrawnMemory memory;
    FrameDamage damage;
};

long Tick(Screen& s, bool onePass)
{
    StepSpiral();
    if (onePass)
        DrawStateInto(s.target, s.memory.Held(), s.memory.drawn);
    else
        DrawSpiral(g_frameImage, s.memory.Held(), s.memory.drawn);
    DamageBetweenDraws(s.memory.Held(), s.memory.drawn, s.damage);
    s.memory.Keep();
    return s.damage.count;
}

__attribute__((noinline)) long ProfiledTicks(Screen& s, bool onePass)
{
    long damaged = 0;
    for (int i = 0; i < kProfiledFrames; ++i)
        damaged += Tick(s, onePass);
    return damaged;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "one-pass") != 0 && std::strcmp(argv[1], "picture") != 0)) {
        std::fprintf(stderr, "usage: tovan_tick_profile one-pass|picture WIDTH HEIGHT SCALE\n");
        return 2;
    }
    const bool onePass = std::strcmp(argv[1], "one-pass") == 0;
    static Screen s;
    s.width = std::atoi(argv[2]);
    s.height = std::atoi(argv[3]);
    s.scale = std::atoi(argv[4]);
    if (s.width < 1 || s.height < 1 || s.scale < 1 || s.scale > MAX_PICTURE_SCALE || (!onePass && s.scale != 1))
        return 2;
    s.stride = 4 * s.width;
    s.pixels.assign(static_cast<std::size_t>(s.stride) * s.height, 0);
    MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, s.format);
    s.target.Bind(s.format, s.pixels.data(), s.stride, s.width, s.height, s.scale);
    const int pw = ScaledExtent(s.width, s.scale), ph = ScaledExtent(s.height, s.scale);
    StartAnimation(pw, ph, 1);
    if (!onePass)
        g_frameImage.Create(pw, ph, 24);
    for (int i = 0; i < kWarmUpFrames; ++i)
        Tick(s, onePass);
    std::printf("%ld rectangles over %d ticks\n", ProfiledTicks(s, onePass), kProfiledFrames);
    StopAnimation();
    return 0;
}
