// The frame's damage: complete (the last picture with the damaged rectangles copied over from
// the new one is the new one), well formed, and much less than the picture where little changed;
// the whole picture, with no row blocks, after a start, a resize or a draw into another image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/frame_damage.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"

namespace {

std::vector<std::uint8_t> Bytes(const CDibImage& image)
{
    return std::vector<std::uint8_t>(image.GetBits(),
                                     image.GetBits() + static_cast<std::size_t>(image.GetStride()) * image.GetHeight());
}

// Rectangles inside a width x height picture, not empty, pairwise disjoint, at most maxRects.
::testing::AssertionResult WellFormed(const FrameDamage& damage, int width, int height, int maxRects)
{
    if (damage.count < 0 || damage.count > maxRects)
        return ::testing::AssertionFailure() << damage.count << " rectangles";
    for (int i = 0; i < damage.count; ++i) {
        const DamageRect& r = damage.rects[i];
        if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.left >= r.right || r.top >= r.bottom)
            return ::testing::AssertionFailure() << "rectangle " << i << ": " << r.left << "," << r.top << " to "
                                                 << r.right << "," << r.bottom;
        for (int j = 0; j < i; ++j) {
            const DamageRect& s = damage.rects[j];
            if (r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom)
                return ::testing::AssertionFailure() << "rectangles " << j << " and " << i << " overlap";
        }
    }
    return ::testing::AssertionSuccess();
}

std::int64_t Area(const FrameDamage& damage)
{
    std::int64_t area = 0;
    for (int i = 0; i < damage.count; ++i)
        area += static_cast<std::int64_t>(damage.rects[i].right - damage.rects[i].left) *
                (damage.rects[i].bottom - damage.rects[i].top);
    return area;
}

// The frame says "the whole picture": one rectangle of all of it, and no row blocks.
bool IsWholePicture(const Frame& frame)
{
    const FrameDamage& damage = frame.damage;
    return frame.whole && !damage.HasRowBlocks() && frame.picture == &g_frameImage && damage.count == 1 &&
           damage.rects[0].left == 0 && damage.rects[0].top == 0 &&
           damage.rects[0].right == g_frameImage.GetWidth() && damage.rects[0].bottom == g_frameImage.GetHeight();
}

}  // namespace

TEST(FrameDamage, CopyingTheDamageOverTheLastFrameGivesTheNewOne)
{
    struct Case { unsigned seed; int width, height, frames; int resizeAt, resizeWidth, resizeHeight; };
    const Case cases[] = {
        {1, 1, 1, 120, 60, 2, 3},
        {2, 1, 40, 150, -1, 0, 0},
        {3, 45, 1, 150, -1, 0, 0},
        {4, 97, 61, 400, 200, 150, 33},
        {5, 640, 480, 250, 120, 333, 500},
        {6, 1920, 1080, 50, -1, 0, 0},
    };
    for (const Case& c : cases) {
        StartAnimation(c.width, c.height, c.seed);
        EXPECT_TRUE(IsWholePicture(GetFrame())) << "after the start";
        for (int frame = 1; frame <= c.frames; ++frame) {
            if (frame == c.resizeAt) {
                ResizeAnimation(c.resizeWidth, c.resizeHeight);
                EXPECT_TRUE(IsWholePicture(GetFrame())) << "after a resize";
            }
            std::vector<std::uint8_t> shown = Bytes(g_frameImage);
            const Frame& drawn = StepAndDrawFrame();
            // The first tick after a start or a resize is whole too, for a frontend that presents
            // only the ticks' frames.
            EXPECT_EQ(IsWholePicture(drawn), frame == 1 || frame == c.resizeAt) << "frame " << frame;
            EXPECT_EQ(&drawn, &GetFrame());
            const FrameDamage& damage = drawn.damage;
            ASSERT_TRUE(WellFormed(damage, g_frameImage.GetWidth(), g_frameImage.GetHeight(), MAX_DAMAGE_RECTS))
                << "seed " << c.seed << " frame " << frame;
            const std::size_t stride = static_cast<std::size_t>(g_frameImage.GetStride());
            for (int i = 0; i < damage.count; ++i) {
                const DamageRect& r = damage.rects[i];
                for (int y = r.top; y < r.bottom; ++y) {
                    const std::size_t at = (g_frameImage.GetHeight() - 1 - y) * stride + 3 * static_cast<std::size_t>(r.left);
                    std::memcpy(&shown[at], g_frameImage.GetLinePtr(y) + 3 * r.left, 3 * static_cast<std::size_t>(r.right - r.left));
                }
            }
            ASSERT_TRUE(shown == Bytes(g_frameImage)) << "seed " << c.seed << " frame " << frame
                                                      << ": a change outside the damage";
        }
    }
}

// The rows' blocks refine the rectangles: the last picture with only those blocks copied over
// from the new one is the new one, and every block lies within a rectangle. None after a start,
// a resize (and the tick after either) or a draw into another image, whose damage is the whole
// picture.
TEST(FrameDamage, CopyingTheRowsBlocksOverTheLastFrameGivesTheNewOne)
{
    struct Case { unsigned seed; int width, height, frames; int resizeAt; };
    const Case cases[] = {{1, 1, 1, 80, 40}, {7, 2, 50, 120, -1}, {8, 1100, 3, 120, 60},
                          {9, 333, 201, 300, 150}, {10, 1920, 1080, 40, -1}};
    std::uint64_t words[MAX_DAMAGE_ROW_WORDS];
    for (const Case& c : cases) {
        StartAnimation(c.width, c.height, c.seed);
        EXPECT_EQ(GetFrame().damage.RowBlocks(0, words), 0) << "after the start";
        for (int frame = 1; frame <= c.frames; ++frame) {
            if (frame == c.resizeAt) {
                ResizeAnimation(c.width + 17, c.height + 5);
                EXPECT_EQ(GetFrame().damage.RowBlocks(0, words), 0) << "after a resize";
            }
            std::vector<std::uint8_t> shown = Bytes(g_frameImage);
            const FrameDamage& damage = StepAndDrawFrame().damage;
            if (frame == 1 || frame == c.resizeAt) {
                EXPECT_EQ(damage.RowBlocks(0, words), 0) << "the first tick after a start or a resize";
                continue;
            }
            const int width = g_frameImage.GetWidth(), height = g_frameImage.GetHeight();
            const int wordsPerRow = (width + 1023) / 1024;
            ASSERT_EQ(damage.RowBlocks(0, words), wordsPerRow) << "seed " << c.seed << " frame " << frame;
            EXPECT_EQ(damage.RowBlocks(-1, words), 0);
            EXPECT_EQ(damage.RowBlocks(height, words), 0);
            const std::size_t stride = static_cast<std::size_t>(g_frameImage.GetStride());
            for (int y = 0; y < height; ++y) {
                ASSERT_EQ(damage.RowBlocks(y, words), wordsPerRow);
                for (int x = 0; x < width; ++x) {
                    const int b = x >> 4;
                    if (((words[b >> 6] >> (b & 63)) & 1) == 0)
                        continue;
                    bool inside = false;
                    for (int i = 0; i < damage.count && !inside; ++i) {
                        const DamageRect& r = damage.rects[i];
                        inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    }
                    ASSERT_TRUE(inside) << "seed " << c.seed << " frame " << frame << ": block of " << x << ","
                                        << y << " outside the rectangles";
                    const std::size_t at = (height - 1 - y) * stride + 3 * static_cast<std::size_t>(x);
                    std::memcpy(&shown[at], g_frameImage.GetLinePtr(y) + 3 * x, 3);
                }
                const int lastBlock = (width - 1) >> 4;  // no block beyond the picture
                ASSERT_EQ(words[wordsPerRow - 1] >> (lastBlock & 63) >> 1, 0u) << "a block beyond the picture";
            }
            ASSERT_TRUE(shown == Bytes(g_frameImage)) << "seed " << c.seed << " frame " << frame
                                                      << ": a change outside the rows' blocks";
        }
    }
    CDibImage other;
    ASSERT_EQ(other.Create(1920, 1080, 24), 1);
    DrawSpiral(other);  // the marks now are another image's
    EXPECT_EQ(StepAndDrawFrame().damage.RowBlocks(0, words), 0);
}

TEST(FrameDamage, IsAFewRectanglesMuchSmallerThanThePictureOnceRunning)
{
    StartAnimation(1280, 720, 11);
    std::int64_t area = 0;
    int frames = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        const Frame& drawn = StepAndDrawFrame();
        if (frame <= 100)
            continue;
        EXPECT_FALSE(drawn.whole) << frame;
        area += Area(drawn.damage);
        ++frames;
    }
    // About a tenth of the picture is under triangles; the damage stays well below half of it.
    EXPECT_LT(area / frames, 1280 * 720 / 2);
}

TEST(FrameDamage, IsNothingWithoutAPictureAndWholeAfterTheImageChanges)
{
    StartAnimation(0, 0, 1);  // the image cannot be made
    EXPECT_EQ(GetFrame().damage.count, 0);
    EXPECT_EQ(StepAndDrawFrame().damage.count, 0);

    StartAnimation(1000, 800, 3);
    for (int i = 0; i < 50; ++i)
        StepAndDrawFrame();
    CDibImage other;
    ASSERT_EQ(other.Create(1000, 800, 24), 1);
    DrawSpiral(other);  // the next tick cannot clear only what it drew last
    EXPECT_TRUE(IsWholePicture(StepAndDrawFrame()));
    EXPECT_FALSE(StepAndDrawFrame().whole);
    g_screenWidth = 900;  // pixels beyond the extent are not cleared: they may change anywhere
    EXPECT_TRUE(IsWholePicture(StepAndDrawFrame()));
    EXPECT_TRUE(IsWholePicture(StepAndDrawFrame()));
}

// MergeDamage on random marks: its rectangles cover every marked block (cut at the right edge),
// are well formed, and keep within the count asked for, coarser where they must.
TEST(MergeDamage, CoversEveryMarkedBlockWithinTheCountAskedFor)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        const int width = 1 + static_cast<int>(random() % 1500);
        const int height = 1 + static_cast<int>(random() % 300);
        CBlockMask before, now;
        before.SetExtent(width, height);
        now.SetExtent(width, height);
        const int spans = static_cast<int>(random() % 200);
        for (int i = 0; i < spans; ++i) {
            const int y = static_cast<int>(random() % height);
            const int a = static_cast<int>(random() % width);
            const int b = a + static_cast<int>(random() % 120);
            (random() % 2 ? before : now).Mark(y, a, b);
        }
        const DamageMerge merge = {1 + static_cast<std::int32_t>(random() % 64), static_cast<std::int32_t>(random() % 5)};
        const int maxRects = 1 + static_cast<int>(random() % MAX_DAMAGE_RECTS);
        FrameDamage damage;
        MergeDamage(before, now, merge, maxRects, damage);
        ASSERT_TRUE(WellFormed(damage, width, height, maxRects)) << "trial " << trial;
        for (int y = 0; y < height; ++y) {
            for (int block = 0; block < now.GetBlocksPerRow(); ++block) {
                const std::uint64_t bit = 1ull << (block & 63);
                if (((before.GetRow(y)[block >> 6] | now.GetRow(y)[block >> 6]) & bit) == 0)
                    continue;
                const int left = 16 * block, right = 16 * block + 16 < width ? 16 * block + 16 : width;
                std::int64_t covered = 0;
                for (int i = 0; i < damage.count; ++i) {
                    const DamageRect& r = damage.rects[i];
                    if (y >= r.top && y < r.bottom) {
                        const int from = r.left > left ? r.left : left, to = r.right < right ? r.right : right;
                        covered += to > from ? to - from : 0;
                    }
                }
                ASSERT_EQ(covered, right - left) << "trial " << trial << " row " << y << " block " << block;
            }
        }
    }
}
