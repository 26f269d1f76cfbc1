// The damage between two draws: complete (the last picture with the damaged rectangles copied
// over from the new one is the new one), well formed, and much less than the picture where
// little changed; the whole picture when what the screen showed is not known.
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
#include "spiral/spiral_step.h"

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

// g_frameImage as the Windows saver keeps it: the picture, the mask of its last draw, and the
// damage between its last two draws.
struct Shown {
    DrawnMemory memory;
    FrameDamage damage;

    void Start(int width, int height, unsigned seed)
    {
        StartAnimation(width, height, seed);
        g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
        memory.Forget();
    }
    void Resize(int width, int height)
    {
        ResizeAnimation(width, height);
        g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
        memory.Forget();
    }
    const FrameDamage& Tick()
    {
        StepSpiral();
        DrawSpiral(g_frameImage, memory.Held(), memory.drawn);
        DamageBetweenDraws(memory.Held(), memory.drawn, damage);
        memory.Keep();
        return damage;
    }
};

// The damage says "the whole picture": one rectangle of all of it.
bool IsWholePicture(const FrameDamage& damage)
{
    return damage.count == 1 && damage.rects[0].left == 0 && damage.rects[0].top == 0 &&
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
    Shown shown;
    for (const Case& c : cases) {
        shown.Start(c.width, c.height, c.seed);
        for (int frame = 1; frame <= c.frames; ++frame) {
            if (frame == c.resizeAt)
                shown.Resize(c.resizeWidth, c.resizeHeight);
            std::vector<std::uint8_t> before = Bytes(g_frameImage);
            const FrameDamage& damage = shown.Tick();
            // The first tick after a start or a resize draws and shows the whole picture (later
            // ones may too, on a picture of a block or two).
            if (frame == 1 || frame == c.resizeAt) {
                EXPECT_TRUE(IsWholePicture(damage)) << "frame " << frame;
            }
            ASSERT_TRUE(WellFormed(damage, g_frameImage.GetWidth(), g_frameImage.GetHeight(), MAX_DAMAGE_RECTS))
                << "seed " << c.seed << " frame " << frame;
            const std::size_t stride = static_cast<std::size_t>(g_frameImage.GetStride());
            for (int i = 0; i < damage.count; ++i) {
                const DamageRect& r = damage.rects[i];
                for (int y = r.top; y < r.bottom; ++y) {
                    const std::size_t at = (g_frameImage.GetHeight() - 1 - y) * stride + 3 * static_cast<std::size_t>(r.left);
                    std::memcpy(&before[at], g_frameImage.GetLinePtr(y) + 3 * r.left, 3 * static_cast<std::size_t>(r.right - r.left));
                }
            }
            ASSERT_TRUE(before == Bytes(g_frameImage)) << "seed " << c.seed << " frame " << frame
                                                       << ": a change outside the damage";
        }
    }
}

// The two masks refine the rectangles: the last picture with only the blocks of the two draws'
// masks copied over from the new one is the new one, and every such block lies within a
// rectangle. A draw into another image with its own mask leaves g_frameImage's alone.
TEST(FrameDamage, CopyingTheTwoMasksBlocksOverTheLastFrameGivesTheNewOne)
{
    struct Case { unsigned seed; int width, height, frames; int resizeAt; };
    const Case cases[] = {{1, 1, 1, 80, 40}, {7, 2, 50, 120, -1}, {8, 1100, 3, 120, 60},
                          {9, 333, 201, 300, 150}, {10, 1920, 1080, 40, -1}};
    Shown shown;
    CDibImage other;
    DrawnMemory otherMemory;
    for (const Case& c : cases) {
        shown.Start(c.width, c.height, c.seed);
        for (int frame = 1; frame <= c.frames; ++frame) {
            if (frame == c.resizeAt)
                shown.Resize(c.width + 17, c.height + 5);
            if (frame % 37 == 0) {
                other.Create(g_screenWidth, g_screenHeight, 24);
                DrawSpiral(other, otherMemory.Held(), otherMemory.drawn);
                otherMemory.Keep();
            }
            std::vector<std::uint8_t> before = Bytes(g_frameImage);
            const bool known = shown.memory.known;
            const FrameDamage& damage = shown.Tick();
            if (!known)
                continue;  // the whole picture, drawn and shown
            // After the draw, `held` is its mask and `drawn` the one before.
            const CBlockMask& now = shown.memory.held;
            const CBlockMask& last = shown.memory.drawn;
            const int width = g_frameImage.GetWidth(), height = g_frameImage.GetHeight();
            ASSERT_EQ(now.GetWidth(), width);
            ASSERT_EQ(last.GetHeight(), height);
            const std::size_t stride = static_cast<std::size_t>(g_frameImage.GetStride());
            for (int y = 0; y < height; ++y) {
                const std::uint64_t* a = now.GetRow(y);
                const std::uint64_t* b = last.GetRow(y);
                for (int x = 0; x < width; ++x) {
                    const int block = x >> 4;
                    if ((((a[block >> 6] | b[block >> 6]) >> (block & 63)) & 1) == 0)
                        continue;
                    bool inside = false;
                    for (int i = 0; i < damage.count && !inside; ++i) {
                        const DamageRect& r = damage.rects[i];
                        inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    }
                    ASSERT_TRUE(inside) << "seed " << c.seed << " frame " << frame << ": block of " << x << ","
                                        << y << " outside the rectangles";
                    const std::size_t at = (height - 1 - y) * stride + 3 * static_cast<std::size_t>(x);
                    std::memcpy(&before[at], g_frameImage.GetLinePtr(y) + 3 * x, 3);
                }
                const int lastBlock = (width - 1) >> 4;  // no block beyond the picture
                const int words = now.GetWordsPerRow();
                ASSERT_EQ(a[words - 1] >> (lastBlock & 63) >> 1, 0u) << "a block beyond the picture";
            }
            ASSERT_TRUE(before == Bytes(g_frameImage)) << "seed " << c.seed << " frame " << frame
                                                       << ": a change outside the two masks";
        }
    }
}

TEST(FrameDamage, IsAFewRectanglesMuchSmallerThanThePictureOnceRunning)
{
    Shown shown;
    shown.Start(1280, 720, 11);
    std::int64_t area = 0;
    int frames = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        const FrameDamage& damage = shown.Tick();
        if (frame <= 100)
            continue;
        EXPECT_FALSE(IsWholePicture(damage)) << frame;
        area += Area(damage);
        ++frames;
    }
    // About a tenth of the picture is under triangles; the damage stays well below half of it.
    EXPECT_LT(area / frames, 1280 * 720 / 2);
}

TEST(FrameDamage, IsNothingWithoutAPictureAndWholeWhenTheMaskIsNotOfTheExtent)
{
    Shown shown;
    shown.Start(0, 0, 1);  // an empty extent
    EXPECT_EQ(shown.Tick().count, 0);

    shown.Start(1000, 800, 3);
    EXPECT_TRUE(IsWholePicture(shown.Tick()));
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(IsWholePicture(shown.Tick()));
    // A new extent with the mask of the old one: it tells nothing of the new picture.
    ResizeAnimation(900, 800);
    g_frameImage.Create(900, 800, 24);
    EXPECT_TRUE(IsWholePicture(shown.Tick()));
    EXPECT_FALSE(IsWholePicture(shown.Tick()));
    g_frameImage.Destroy();
}

// Whether row y of either mask has a block marked within columns left..right - 1.
bool RowMarkedWithin(const CBlockMask& before, const CBlockMask& now, int y, int left, int right)
{
    for (int block = left / 16; block * 16 < right; ++block)
        if (((before.GetRow(y)[block >> 6] | now.GetRow(y)[block >> 6]) >> (block & 63)) & 1)
            return true;
    return false;
}

// MergeDamage on random marks: its rectangles cover every marked block (cut at the right edge),
// are well formed, and keep within the count asked for, coarser where they must; and each is
// no taller than its marks (its top and bottom rows hold a marked block within its columns), but
// the one rectangle of the whole extent it gives when no merge keeps within the count.
TEST(MergeDamage, CoversEveryMarkedBlockWithinTheCountAskedForAndNoRowMore)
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
        const bool whole = damage.count == 1 && damage.rects[0].left == 0 && damage.rects[0].top == 0 &&
                           damage.rects[0].right == width && damage.rects[0].bottom == height;
        for (int i = 0; i < damage.count && !whole; ++i) {
            const DamageRect& r = damage.rects[i];
            EXPECT_TRUE(RowMarkedWithin(before, now, r.top, r.left, r.right)) << "trial " << trial << " rect " << i;
            EXPECT_TRUE(RowMarkedWithin(before, now, r.bottom - 1, r.left, r.right)) << "trial " << trial << " rect " << i;
        }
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
