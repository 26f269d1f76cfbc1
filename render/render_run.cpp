#include "render/render_run.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "image/dib_image.h"
#include "render/png_output.h"
#include "render/render_options.h"
#include "spiral/spiral_draw.h"

namespace {

bool Write(const std::string& path)
{
    std::string error;
    if (WritePng(g_frameImage, path, error))
        return true;
    std::fprintf(stderr, "tovan-render: %s\n", error.c_str());
    return false;
}

}  // namespace

int RunRender(const RenderOptions& options)
{
    std::uint32_t seed = options.seed;
    if (!options.haveSeed) {
        seed = static_cast<std::uint32_t>(std::time(nullptr));
        std::fprintf(stderr, "tovan-render: seed %u\n", static_cast<unsigned>(seed));
    }
    if (!StartAnimation(options.width, options.height, seed)) {
        std::fprintf(stderr, "tovan-render: not enough memory for a %dx%d picture\n",
                     options.width, options.height);
        return 1;
    }
    // DrawSpiral clears the picture, so --frames 0 shows exactly the black start.
    if (!options.out.numbered) {
        for (int frame = 1; frame <= options.frames; ++frame)
            StepAndDrawFrame();
        return Write(FramePathFor(options.out, options.frames)) ? 0 : 1;
    }
    if (options.frames == 0)
        return Write(FramePathFor(options.out, 0)) ? 0 : 1;
    const bool progress = isatty(STDERR_FILENO);
    for (int frame = 1; frame <= options.frames; ++frame) {
        StepAndDrawFrame();
        if (frame % options.every != 0)
            continue;
        if (!Write(FramePathFor(options.out, frame)))
            return 1;
        if (progress)
            std::fprintf(stderr, "\rtovan-render: frame %d of %d", frame, options.frames);
    }
    if (progress)
        std::fprintf(stderr, "\n");
    return 0;
}
