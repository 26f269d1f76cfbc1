/*
 * Runs the animation for a given number of frames and writes PNGs of it. Output names are checked
 * first, then the seed is settled, the animation started and the picture created. Each step draws
 * into the shared g_frameImage, and Write encodes whatever that image holds at that moment, so a
 * frame must be written before the next step.
 */
#include "render/render_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "image/dib_image.h"
#include "render/output_names.h"
#include "output_file/output_file.h"
#include "render/png_encoder.h"
#include "render/render_options.h"
#include "saver/fresh_seed.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_step.h"

namespace {

bool Write(const RenderOptions& options, int frame)
{
    std::string error;
    // Kept apart from `error` because EncodePng fills it only when there is no picture; that more
    // exact reason is then printed in place of the writer's.
    std::string encoderError;
    const ContentWriter png = [&](CByteSink& sink) {
        return EncodePng(g_frameImage, options.scale, sink, encoderError);
    };
    bool written = true;
    if (options.toStdout) {
        if (const int why = WriteToDescriptor(STDOUT_FILENO, png)) {
            error = std::string("cannot write to standard output: ") + std::strerror(why);
            written = false;
        }
    } else {
        written = WriteOutputFile(FramePathFor(options.out, frame), OutputFileRules(), png, error);
    }
    if (!written)
        std::fprintf(stderr, "tovan-render: %s\n", (encoderError.empty() ? error : encoderError).c_str());
    return written;
}

// One frame: the step and the draw into g_frameImage with the mask of its last draw.
void StepAndDraw(DrawnMemory& memory)
{
    StepSpiral();
    DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
    memory.Keep();
}

}  // namespace

// With `last` 3 the calls give 1, 2, 3 and then 0. With `last` 0 the first call already gives 0,
// so a loop over it runs no frame.
int NextFrame(int frame, int last)
{
    return frame < last ? frame + 1 : 0;
}

int RunRender(const RenderOptions& options)
{
    // A wrong name is found before the frames are run, not after.
    std::string error;
    if (!CanWriteEveryOutput(options, error)) {
        std::fprintf(stderr, "tovan-render: %s\n", error.c_str());
        return 1;
    }
    std::uint32_t seed = options.seed;
    if (!options.haveSeed) {
        seed = FreshSeed();
        // Printed so that the run can be repeated with --seed, and on stderr because stdout may be
        // carrying the PNG.
        std::fprintf(stderr, "tovan-render: seed %u\n", static_cast<unsigned>(seed));
    }
    StartAnimation(options.width, options.height, seed);
    if (!g_frameImage.Create(PictureWidth(), PictureHeight(), 24)) {
        std::fprintf(stderr, "tovan-render: not enough memory for a %dx%d picture\n",
                     options.width, options.height);
        return 1;
    }
    // A new picture is black, so --frames 0 shows exactly the black start.
    DrawnMemory memory;  // what g_frameImage holds
    // A plain path has room for one picture, so the frames are all run and only the last is
    // encoded.
    if (!options.out.numbered) {
        for (int frame = NextFrame(0, options.frames); frame != 0;
             frame = NextFrame(frame, options.frames))
            StepAndDraw(memory);
        return Write(options, options.frames) ? 0 : 1;
    }
    // The loop below would write nothing for zero frames, so the start picture is written here as
    // frame 0.
    if (options.frames == 0)
        return Write(options, 0) ? 0 : 1;
    // The carriage return rewrites one line on a terminal, but would only clutter a log file.
    const bool progress = isatty(STDERR_FILENO);
    for (int frame = NextFrame(0, options.frames); frame != 0;
         frame = NextFrame(frame, options.frames)) {
        StepAndDraw(memory);
        // Skipped frames are still stepped and drawn. With --every 30 --frames 100, frames 30, 60
        // and 90 are written and 100 is not.
        if (frame % options.every != 0)
            continue;
        if (!Write(options, frame))
            return 1;
        if (progress)
            std::fprintf(stderr, "\rtovan-render: frame %d of %d", frame, options.frames);
    }
    if (progress)
        std::fprintf(stderr, "\n");
    return 0;
}
