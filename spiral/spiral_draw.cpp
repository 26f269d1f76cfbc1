#include "spiral/spiral_draw.h"

#include <cstddef>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "spiral/animation.h"

void DrawSpiral(CDibImage& image, const CBlockMask* held, CBlockMask& drawn)
{
    // The picture's rows are the row renderer's own layout: the sums are made in them, bottom-up.
    const bool drawable = image.GetDepth() == 24 && image.GetBits() != nullptr &&
                          image.GetWidth() >= PictureWidth() && image.GetHeight() >= PictureHeight();
    if (!drawable) {
        drawn.SetExtent(PictureWidth(), PictureHeight());
        return;
    }
    DrawStateInPlace(image.GetLinePtr(0), -static_cast<std::ptrdiff_t>(image.GetStride()), held, drawn);
}
