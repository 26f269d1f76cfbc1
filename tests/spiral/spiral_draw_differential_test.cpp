// The frame drawing of the Windows saver and tovan-render (DrawSpiral: the row renderer into the
// 24-bit bottom-up picture, with the mask of its last draw) against the plain reference of
// draw_reference.h: every frame byte for byte, row padding included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw_reference.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

namespace {

// What happens before a tick of a run.
enum class Event {
    Tick,        // StepSpiral, then DrawSpiral into g_frameImage with its mask
    Resize,      // ResizeAnimation to the step's size and g_frameImage made anew at it, then a tick
    OtherImage,  // DrawSpiral into another image with its own mask (checked too), then a tick
    Recreate,    // g_frameImage made anew at its size and filled with stray bytes, then a tick
};

struct Step {
    Event event;
    int width, height;  // for Resize
    int ticks;          // how many ticks this step runs (the event comes before the first)
};

struct DrawRun {
    unsigned seed;
    int width, height;
    std::vector<Step> steps;
};

// Which edges of the picture the live triangles crossed, so that a run shows it tried them all.
struct EdgesCrossed {
    bool left = false, right = false, top = false, bottom = false;
    void Note(int width, int height)
    {
        for (const Particle& p : g_particles) {
            if (p.live != 1)
                continue;
            const int xs[3] = {p.x1, p.x2, p.x3}, ys[3] = {p.y1, p.y2, p.y3};
            for (int i = 0; i < 3; ++i) {
                left |= xs[i] < 0;
                right |= xs[i] >= width;
                top |= ys[i] < 0;
                bottom |= ys[i] >= height;
            }
        }
    }
};

void FillStray(CDibImage& image, ReferencePicture& reference)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        std::memset(image.GetLinePtr(y), 0x5A, 3 * static_cast<std::size_t>(image.GetWidth()));
        std::memset(reference.Pixel(0, y), 0x5A, 3 * static_cast<std::size_t>(reference.width));
    }
}

int CheckRun(const DrawRun& run, EdgesCrossed& crossed)
{
    ReferencePicture reference;
    CDibImage other;
    ReferencePicture otherReference;
    DrawnMemory memory, otherMemory;
    StartAnimation(run.width, run.height, run.seed);
    g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
    memory.Keep();
    reference.Create(run.width, run.height);
    reference.Draw(g_screenWidth, g_screenHeight);
    EXPECT_TRUE(reference.Equals(g_frameImage)) << "seed " << run.seed << " after the start";
    int frame = 0;
    for (const Step& step : run.steps) {
        for (int i = 0; i < step.ticks; ++i) {
            if (i == 0) {
                switch (step.event) {
                case Event::Tick:
                    break;
                case Event::Resize:
                    ResizeAnimation(step.width, step.height);
                    g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
                    memory.Forget();
                    DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
                    memory.Keep();
                    reference.Create(step.width, step.height);
                    reference.Draw(g_screenWidth, g_screenHeight);
                    EXPECT_TRUE(reference.Equals(g_frameImage)) << "seed " << run.seed << " after a resize";
                    break;
                case Event::OtherImage:
                    if (other.GetWidth() == 0) {
                        other.Create(g_frameImage.GetWidth(), g_frameImage.GetHeight(), 24);
                        otherReference.Create(other.GetWidth(), other.GetHeight());
                        FillStray(other, otherReference);
                    }
                    DrawSpiral(other, otherMemory.Held(), otherMemory.drawn);
                    otherMemory.Keep();
                    otherReference.Draw(g_screenWidth, g_screenHeight);
                    EXPECT_TRUE(otherReference.Equals(other)) << "seed " << run.seed << " other image, frame " << frame;
                    break;
                case Event::Recreate:
                    g_frameImage.Create(g_frameImage.GetWidth(), g_frameImage.GetHeight(), 24);
                    FillStray(g_frameImage, reference);
                    memory.Forget();  // written by something else: nothing of it is known
                    break;
                }
            }
            StepSpiral();
            DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
            memory.Keep();
            ++frame;
            crossed.Note(g_frameImage.GetWidth(), g_frameImage.GetHeight());
            reference.Draw(g_screenWidth, g_screenHeight);
            if (!reference.Equals(g_frameImage)) {
                ADD_FAILURE() << "seed " << run.seed << ": frame " << frame << " at " << g_frameImage.GetWidth()
                              << "x" << g_frameImage.GetHeight() << " differs from the reference";
                return frame;
            }
        }
    }
    return frame;
}

}  // namespace

TEST(DrawSpiralDifferential, EveryFrameEqualsThePlainReference)
{
    const DrawRun runs[] = {
        {1, 1, 1, {{Event::Tick, 0, 0, 300}}},
        {2, 1, 37, {{Event::Tick, 0, 0, 250}}},
        {3, 53, 1, {{Event::Tick, 0, 0, 250}}},
        {4, 7, 5, {{Event::Tick, 0, 0, 150}, {Event::Resize, 31, 17, 150}, {Event::Resize, 3, 2, 100},
                   {Event::Resize, 1, 1, 50}, {Event::Resize, 17, 1, 50}}},
        {5, 333, 211, {{Event::Tick, 0, 0, 200}, {Event::Resize, 101, 77, 150},  // shrink
                       {Event::Resize, 401, 255, 150},                              // grow
                       {Event::OtherImage, 0, 0, 30}, {Event::OtherImage, 0, 0, 30},
                       {Event::Recreate, 0, 0, 30}, {Event::Tick, 0, 0, 80}}},
        {6, 64, 48, {{Event::Tick, 0, 0, 250}, {Event::Recreate, 0, 0, 50}, {Event::OtherImage, 0, 0, 50},
                     {Event::Tick, 0, 0, 110}}},
        {1766195298, 129, 95, {{Event::Tick, 0, 0, 400}, {Event::Resize, 95, 129, 200}}},
        {42, 1920, 1080, {{Event::Tick, 0, 0, 45}, {Event::Resize, 1921, 1079, 15}}},
    };
    EdgesCrossed crossed;
    int frames = 0;
    for (const DrawRun& run : runs)
        frames += CheckRun(run, crossed);
    EXPECT_GE(frames, 3000);
    EXPECT_TRUE(crossed.left && crossed.right && crossed.top && crossed.bottom);
}
