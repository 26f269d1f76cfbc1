#include "spiral/spiral_draw.h"

#include "image/bgr_target.h"
#include "image/block_mask.h"
#include "spiral/animation.h"

void DrawSpiral(CDibImage& image, const CBlockMask* held, CBlockMask& drawn)
{
    CBgrTarget target;
    target.Bind(image, 1);
    DrawStateInto(target, held, drawn);
}
