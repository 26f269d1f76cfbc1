#include "spiral/animation.h"

#include <memory>

#include "common/random15.h"
#include "image/block_mask.h"
#include "image/flat_quad_batch.h"
#include "image/row_target.h"
#include "spiral/frame_damage.h"
#include "spiral/spiral_state.h"

namespace {

// The row renderer's triangles, kept between draws so that a triangle's rows are worked out once,
// in the frame it is dropped, and reused while it fades. Made at the first draw.
std::unique_ptr<CFlatQuadBatch> g_triangles;

bool EmptyExtent()
{
    return g_screenWidth < 1 || g_screenHeight < 1;
}

// `drawn` made of the picture's extent with nothing marked (at the same extent Clear empties only
// the rows marked), for a draw; false, `drawn` empty, when the extent is empty and nothing is drawn.
bool StartDrawn(CBlockMask& drawn)
{
    if (EmptyExtent()) {
        drawn.SetExtent(0, 0);
        return false;
    }
    if (drawn.GetWidth() != g_screenWidth || drawn.GetHeight() != g_screenHeight)
        drawn.SetExtent(g_screenWidth, g_screenHeight);
    else
        drawn.Clear();
    return true;
}

// The live triangles added to the batch for a draw of the picture's extent; the batch's slots
// are the pool's.
CFlatQuadBatch& BeginTriangles()
{
    if (!g_triangles)
        g_triangles.reset(new CFlatQuadBatch(MAX_PARTICLES));
    CFlatQuadBatch& batch = *g_triangles;
    batch.BeginRows(g_screenWidth, g_screenHeight);
    for (int i = 0; i < MAX_PARTICLES; ++i) {
        const Particle& p = g_particles[i];
        if (p.live == 1)
            batch.Add(i, p.x1, p.y1, p.x2, p.y2, p.x3, p.y3, p.x3, p.y3, PackColor(p.red, p.green, p.blue));
    }
    return batch;
}

bool OfExtent(const CBlockMask& mask)
{
    return mask.GetWidth() == g_screenWidth && mask.GetHeight() == g_screenHeight;
}

}  // namespace

void StartAnimation(int width, int height, unsigned int seed)
{
    SeedRandom15(seed);
    ResetSpiral();
    ResizeAnimation(width, height);
}

void ResizeAnimation(int width, int height)
{
    g_screenWidth = PictureExtent(width);
    g_screenHeight = PictureExtent(height);
}

int PictureWidth()
{
    return g_screenWidth;
}

int PictureHeight()
{
    return g_screenHeight;
}

void DrawStateInto(CRowTarget& target, const CBlockMask* held, CBlockMask& drawn)
{
    // A mask of another extent is the batch's to set aside: the draw is then whole.
    if (StartDrawn(drawn))
        BeginTriangles().DrawRows(target, held, drawn);
}

void DrawStateInPlace(std::uint8_t* rowZero, std::ptrdiff_t rowStep, const CBlockMask* held, CBlockMask& drawn)
{
    // A mask of another extent is the batch's to set aside: the draw is then whole.
    if (StartDrawn(drawn))
        BeginTriangles().DrawRowsInPlace(rowZero, rowStep, held, drawn);
}

void DrawStateInto(const RowOutput* outputs, int count, CBlockMask& drawn)
{
    if (StartDrawn(drawn))
        BeginTriangles().DrawRows(outputs, count, drawn);
}

void MarkState(CBlockMask& drawn)
{
    if (StartDrawn(drawn))
        BeginTriangles().MarkRows(drawn);
}

void DrawStateAreas(CAreaTarget& target, const CBlockMask& drawn, const FrameDamage& damage)
{
    target.BeginAreas(damage.rects, damage.count);
    if (EmptyExtent() || !g_triangles || !OfExtent(drawn))
        return;
    g_triangles->WriteRows(target, drawn, damage.rects, damage.count);
}

void DamageBetweenDraws(const CBlockMask* shown, const CBlockMask& drawn, FrameDamage& damage)
{
    if (EmptyExtent() || !OfExtent(drawn)) {
        damage.count = 0;
        return;
    }
    if (shown == nullptr || !OfExtent(*shown)) {
        damage.count = 1;
        damage.rects[0] = DamageRect{0, 0, g_screenWidth, g_screenHeight};
        return;
    }
    MergeDamage(*shown, drawn, DEFAULT_DAMAGE_MERGE, MAX_DAMAGE_RECTS, damage);
}

void StopAnimation()
{
    g_triangles.reset();
}
