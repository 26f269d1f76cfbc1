#pragma once
// What the last DrawSpiral wrote, kept so that the next draw clears only that and the frame's
// damage can be told. Shared by spiral_draw.cpp and frame_damage.cpp.
#include <cstdint>

#include "image/block_mask.h"
#include "image/flat_quad_batch.h"
#include "spiral/spiral_state.h"

class CDibImage;

struct DrawnArea {
    // The drawing these marks belong to: an image's storage and the cleared extent. A draw whose
    // image, storage, stride or extent differs clears the whole extent instead.
    const CDibImage* image = nullptr;
    std::uint64_t storageId = 0;
    std::int32_t stride = 0;
    std::int32_t width = 0;   // the cleared extent: the screen extent within the image
    std::int32_t height = 0;
    bool known = false;       // false: the pixels of the extent are not known to be black outside `now`
    bool wholeCleared = true; // the last draw cleared the whole extent
    std::uint64_t draws = 0;  // DrawSpiral calls so far
    // The blocks the last draw wrote within the extent (now), and those the draw before it wrote
    // (before); every other pixel of the extent is black.
    CBlockMask now;
    CBlockMask before;
    CFlatQuadBatch triangles{MAX_PARTICLES};  // one frame's triangles, a slot for each particle
};

const DrawnArea& GetDrawnArea();
