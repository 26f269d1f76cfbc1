#include "spiral/spiral_rows.h"

#include <memory>
#include <utility>

#include "image/block_mask.h"
#include "image/flat_quad_batch.h"
#include "image/row_target.h"
#include "spiral/spiral_state.h"

namespace {

// What the last row draw wrote, so that the next one writes only what changed.
struct RowsDrawn {
    const CRowTarget* target = nullptr;
    std::uint64_t memoryId = 0;
    std::int32_t width = 0, height = 0;
    bool known = false;
    bool marked = false;  // MarkSpiralRows came, and WriteSpiralRows not yet
    CBlockMask now;
    CBlockMask before;
    // Made at the first draw: a run that never draws by rows keeps none of its storage.
    std::unique_ptr<CFlatQuadBatch> triangles;
};

RowsDrawn g_rows;

// The live triangles added to the row renderer's batch for a draw of width x height.
CFlatQuadBatch& BeginTriangles(std::int32_t width, std::int32_t height)
{
    if (!g_rows.triangles)
        g_rows.triangles.reset(new CFlatQuadBatch(MAX_PARTICLES));
    // The batch's slots are the pool's, as in DrawSpiral: a triangle's rows are worked out once.
    CFlatQuadBatch& batch = *g_rows.triangles;
    batch.BeginRows(width, height);
    for (int i = 0; i < MAX_PARTICLES; ++i) {
        const Particle& p = g_particles[i];
        if (p.live == 1)
            batch.Add(i, p.x1, p.y1, p.x2, p.y2, p.x3, p.y3, p.x3, p.y3, PackColor(p.red, p.green, p.blue));
    }
    return batch;
}

// Both draws: whole or not, the masks made ready, the triangles added to the batch; then the
// rows drawn at once (DrawRows) or, staged, only marked (MarkRows) until WriteSpiralRows.
DrawnBlocks DrawOrMark(CRowTarget& target, bool whole, bool staged)
{
    g_rows.marked = false;
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    if (width < 1 || height < 1) {
        g_rows.known = false;
        return DrawnBlocks{nullptr, nullptr};
    }
    const bool same = !whole && g_rows.known && g_rows.target == &target &&
                      g_rows.memoryId == target.GetMemoryId() && g_rows.width == width &&
                      g_rows.height == height;
    if (same) {
        std::swap(g_rows.now, g_rows.before);
        g_rows.now.Clear();
    } else {
        g_rows.target = &target;
        g_rows.memoryId = target.GetMemoryId();
        g_rows.width = width;
        g_rows.height = height;
        g_rows.now.SetExtent(width, height);
        g_rows.before.SetExtent(width, height);
        g_rows.known = true;
    }
    CFlatQuadBatch& batch = BeginTriangles(width, height);
    if (staged) {
        batch.MarkRows(g_rows.now);
        g_rows.marked = true;
    } else {
        batch.DrawRows(target, same ? &g_rows.before : nullptr, g_rows.now);
    }
    if (!same)
        return DrawnBlocks{nullptr, nullptr};
    return DrawnBlocks{&g_rows.before, &g_rows.now};
}

}  // namespace

void DrawSpiralRowsHeld(CRowTarget& target, const CBlockMask* held, CBlockMask& now)
{
    const std::int32_t width = g_screenWidth;
    const std::int32_t height = g_screenHeight;
    if (width < 1 || height < 1) {
        now.SetExtent(0, 0);
        return;
    }
    // SetExtent empties all of it; at the same extent, Clear empties only the rows marked.
    if (now.GetWidth() != width || now.GetHeight() != height)
        now.SetExtent(width, height);
    else
        now.Clear();
    // A mask of another extent says nothing of this picture's memory.
    if (held != nullptr && (held->GetWidth() != width || held->GetHeight() != height))
        held = nullptr;
    BeginTriangles(width, height).DrawRows(target, held, now);
}

DrawnBlocks DrawSpiralRows(CRowTarget& target, bool whole)
{
    return DrawOrMark(target, whole, false);
}

DrawnBlocks MarkSpiralRows(CRowTarget& target, bool whole)
{
    return DrawOrMark(target, whole, true);
}

void WriteSpiralRows(CRowTarget& target, const DamageRect* areas, std::int32_t areaCount)
{
    if (!g_rows.marked || g_rows.target != &target || !g_rows.triangles)
        return;
    g_rows.marked = false;
    g_rows.triangles->WriteRows(target, g_rows.now, areas, areaCount);
}

void ReleaseSpiralRows()
{
    g_rows.marked = false;
    g_rows.known = false;
    g_rows.target = nullptr;
    g_rows.now = CBlockMask();
    g_rows.before = CBlockMask();
    g_rows.triangles.reset();
}
