#include "spiral/spiral_draw.h"

#include <cstring>
#include <utility>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/flat_quad_batch.h"
#include "spiral/spiral_state.h"

namespace {

// What the last draw wrote, so that the next one clears only that.
struct DrawnArea {
    // The drawing these marks belong to: an image's storage and the cleared extent. A draw whose
    // image, storage, stride or extent differs clears the whole extent instead.
    const CDibImage* image = nullptr;
    std::uint64_t storageId = 0;
    std::int32_t stride = 0;
    std::int32_t width = 0;   // the cleared extent: the screen extent within the image
    std::int32_t height = 0;
    bool known = false;       // false: the pixels of the extent are not known to be black outside `now`
    // The blocks the last draw wrote within the extent (now), and those the draw before it wrote
    // (before).
    CBlockMask now;
    CBlockMask before;
    CFlatQuadBatch triangles{MAX_PARTICLES};  // one frame's triangles, a slot for each particle
};

DrawnArea g_drawn;

// The columns or rows the clear covers: those between 0 and extent - 1, both included (so at
// least the first), within the image's `size`.
std::int32_t ClearedLength(std::int32_t extent, std::int32_t size)
{
    const std::int32_t length = extent < 1 ? 1 : extent;
    return length < size ? length : size;
}

}  // namespace

DrawnBlocks DrawSpiral(CDibImage& image)
{
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    if (image.GetDepth() != 24 || image.GetBits() == nullptr) {
        g_drawn.known = false;  // nothing is drawn on such an image
        return DrawnBlocks{nullptr, nullptr};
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
    if (clear == nullptr)
        return DrawnBlocks{nullptr, nullptr};
    return DrawnBlocks{&g_drawn.before, &g_drawn.now};
}
