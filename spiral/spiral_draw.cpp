#include "spiral/spiral_draw.h"

#include <cstring>
#include <utility>

#include "common/random15.h"
#include "image/block_mask.h"
#include "image/dib_image.h"
#include "spiral/drawn_area.h"
#include "spiral/frame_damage.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

namespace {

DrawnArea g_drawn;

// The columns or rows the clear covers: those between 0 and extent - 1, both included (so at
// least the first), within the image's `size`.
std::int32_t ClearedLength(std::int32_t extent, std::int32_t size)
{
    const std::int32_t length = extent < 1 ? 1 : extent;
    return length < size ? length : size;
}

}  // namespace

const DrawnArea& GetDrawnArea()
{
    return g_drawn;
}

void DrawSpiral(CDibImage& image)
{
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    ++g_drawn.draws;
    if (image.GetDepth() != 24 || image.GetBits() == nullptr) {
        g_drawn.known = false;  // nothing is drawn on such an image
        return;
    }
    const std::int32_t clearedWidth = ClearedLength(width, image.GetWidth());
    const std::int32_t clearedHeight = ClearedLength(height, image.GetHeight());
    const bool sameDrawing = g_drawn.known && g_drawn.image == &image &&
                             g_drawn.storageId == image.GetStorageId() &&
                             g_drawn.stride == image.GetStride() &&
                             g_drawn.width == clearedWidth && g_drawn.height == clearedHeight;
    const CBlockMask* clear = nullptr;
    if (sameDrawing) {
        // Every pixel of the extent is black but the blocks the last draw marked: clearing those
        // gives what a clear of the whole extent gives, at the cost of what was drawn.
        std::swap(g_drawn.now, g_drawn.before);
        g_drawn.now.Clear();
        clear = &g_drawn.before;
        g_drawn.wholeCleared = false;
    } else {
        // A new image, new storage or a new extent: nothing is known of its pixels.
        image.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
        g_drawn.image = &image;
        g_drawn.storageId = image.GetStorageId();
        g_drawn.stride = image.GetStride();
        g_drawn.width = clearedWidth;
        g_drawn.height = clearedHeight;
        g_drawn.now.SetExtent(clearedWidth, clearedHeight);
        g_drawn.before.SetExtent(clearedWidth, clearedHeight);
        g_drawn.known = true;
        g_drawn.wholeCleared = true;
    }
    // Each triangle as a quadrilateral whose third corner is given twice. The batch draws them
    // with the clear; its sums are those of drawing them one after another. Its slots are the
    // pool's (one for every particle, so it refuses none), so a triangle's rows are worked out
    // once, in the frame it is dropped, and reused while it fades.
    CFlatQuadBatch& batch = g_drawn.triangles;
    batch.Begin(image);
    for (int i = 0; i < MAX_PARTICLES; ++i) {
        const Particle& p = g_particles[i];
        if (p.live == 1)
            batch.Add(i, p.x1, p.y1, p.x2, p.y2, p.x3, p.y3, p.x3, p.y3, PackColor(p.red, p.green, p.blue));
    }
    batch.Draw(image, clear, &g_drawn.now);
}

void StepAndDrawFrame()
{
    StepSpiral();
    DrawSpiral(g_frameImage);
    UpdateFrameDamage();
}

int StartAnimation(int width, int height, unsigned int seed)
{
    SeedRandom15(seed);
    ResetSpiral();
    return ResizeAnimation(width, height);  // a reset animation draws black
}

int ResizeAnimation(int width, int height)
{
    g_screenWidth = static_cast<std::int16_t>(width);
    g_screenHeight = static_cast<std::int16_t>(height);
    const int created = g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    DrawSpiral(g_frameImage);
    SetWholeFrameDamage();
    return created;
}
