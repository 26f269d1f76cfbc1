#include "spiral/animation.h"

#include "common/random15.h"
#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/row_target.h"
#include "spiral/frame_damage.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_rows.h"
#include "spiral/spiral_state.h"
#include "spiral/spiral_step.h"

namespace {

Frame g_frame;
// A start or a resize since the last tick: that tick's frame is whole as well.
bool g_wholeOwed = true;

bool Drawable(const CDibImage& image)
{
    return image.GetDepth() == 24 && image.GetBits() != nullptr;
}

// The whole picture (nothing when there is none), with no row blocks.
void SetWholeFrame()
{
    g_frame.picture = &g_frameImage;
    g_frame.whole = true;
    FrameDamage& damage = g_frame.damage;
    const bool drawable = Drawable(g_frameImage);
    damage.count = drawable ? 1 : 0;
    damage.rects[0] = DamageRect{0, 0, g_frameImage.GetWidth(), g_frameImage.GetHeight()};
    damage.before = nullptr;
    damage.now = nullptr;
}

// A frame of the row renderer: no picture; whole (the extent) when the draw was, else the damage
// of its two masks.
const Frame& RowFrame(const DrawnBlocks& drawn)
{
    g_frame.picture = nullptr;
    FrameDamage& damage = g_frame.damage;
    damage.before = drawn.before;
    damage.now = drawn.now;
    if (drawn.now == nullptr) {
        g_frame.whole = true;
        damage.count = g_screenWidth > 0 && g_screenHeight > 0 ? 1 : 0;
        damage.rects[0] = DamageRect{0, 0, g_screenWidth, g_screenHeight};
        return g_frame;
    }
    g_frame.whole = false;
    MergeDamage(*drawn.before, *drawn.now, DEFAULT_DAMAGE_MERGE, MAX_DAMAGE_RECTS, damage);
    return g_frame;
}

}  // namespace

std::int16_t PictureExtent(int pixels)
{
    if (pixels < 0)
        return 0;
    return static_cast<std::int16_t>(pixels < MAX_PICTURE_EXTENT ? pixels : MAX_PICTURE_EXTENT);
}

int StartAnimation(int width, int height, unsigned int seed)
{
    SeedRandom15(seed);
    ResetSpiral();
    return ResizeAnimation(width, height);  // a reset animation draws black
}

int ResizeAnimation(int width, int height)
{
    g_screenWidth = PictureExtent(width);
    g_screenHeight = PictureExtent(height);
    const int created = g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    DrawSpiral(g_frameImage);
    SetWholeFrame();
    g_wholeOwed = true;
    return created;
}

const Frame& StepAndDrawFrame()
{
    g_frame.picture = &g_frameImage;  // also before any start
    StepSpiral();
    const DrawnBlocks drawn = DrawSpiral(g_frameImage);
    const bool owed = g_wholeOwed;
    g_wholeOwed = false;
    if (!Drawable(g_frameImage)) {
        SetWholeFrame();  // nothing is drawn: nothing to present
        return g_frame;
    }
    // The marks tell the damage only when they cover all of this image: after a whole clear, or
    // with a screen extent smaller than the image (whose pixels beyond it are not cleared), the
    // whole picture may have changed.
    const bool marked = !owed && drawn.now != nullptr &&
                        drawn.now->GetWidth() == g_frameImage.GetWidth() &&
                        drawn.now->GetHeight() == g_frameImage.GetHeight() &&
                        drawn.now->GetWordsPerRow() <= MAX_DAMAGE_ROW_WORDS;
    if (!marked) {
        SetWholeFrame();
        return g_frame;
    }
    g_frame.whole = false;
    MergeDamage(*drawn.before, *drawn.now, DEFAULT_DAMAGE_MERGE, MAX_DAMAGE_RECTS, g_frame.damage);
    g_frame.damage.before = drawn.before;
    g_frame.damage.now = drawn.now;
    return g_frame;
}

const Frame& GetFrame()
{
    return g_frame;
}

void StartAnimationExtent(int width, int height, unsigned int seed)
{
    SeedRandom15(seed);
    ResetSpiral();
    ResizeAnimationExtent(width, height);
}

void ResizeAnimationExtent(int width, int height)
{
    g_screenWidth = PictureExtent(width);
    g_screenHeight = PictureExtent(height);
    g_frameImage.Destroy();
    g_frame = Frame();
    g_frame.picture = nullptr;
    g_wholeOwed = true;
}

// For a target that stages each damage rectangle on its own, the blocks to write are marked first
// and the frame's damage worked out from them, then the rows are written: the target is told the
// rectangles before its rows, and takes every pixel of them. Any other target has its rows
// written as they are summed, the marks made on the way (one read of the spans, not two).
namespace {

const Frame& DrawFrameInto(CRowTarget& target, bool whole)
{
    if (!target.StagesDamage())
        return RowFrame(DrawSpiralRows(target, whole));
    const Frame& frame = RowFrame(MarkSpiralRows(target, whole));
    target.BeginAreas(frame.damage.rects, frame.damage.count);
    WriteSpiralRows(target, frame.damage.rects, frame.damage.count);
    return frame;
}

}  // namespace

const Frame& StepAndDrawFrameInto(CRowTarget& target)
{
    StepSpiral();
    g_wholeOwed = false;
    return DrawFrameInto(target, false);
}

void StepAnimation()
{
    StepSpiral();
    g_wholeOwed = false;
}

void DrawStateInto(CRowTarget& target, const CBlockMask* held, CBlockMask& drawn)
{
    DrawSpiralRowsHeld(target, held, drawn);
}

void DamageBetweenDraws(const CBlockMask& shown, const CBlockMask& drawn, FrameDamage& damage)
{
    MergeDamage(shown, drawn, DEFAULT_DAMAGE_MERGE, MAX_DAMAGE_RECTS, damage);
    damage.before = nullptr;
    damage.now = nullptr;
}

const Frame& DrawWholeFrameInto(CRowTarget& target)
{
    return DrawFrameInto(target, true);
}


void StopAnimation()
{
    g_frameImage.Destroy();
    ReleaseSpiralRows();
    g_frame = Frame();
    g_wholeOwed = true;
}

int PictureWidth()
{
    return g_screenWidth;
}

int PictureHeight()
{
    return g_screenHeight;
}
