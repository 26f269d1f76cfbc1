// What a buffer misses: the frames' damage added up, whole where nothing is known.
#include "wayland/buffer_damage.h"

#include <gtest/gtest.h>

namespace {

Frame Damaged(int count, int at)
{
    Frame frame;
    frame.whole = false;
    frame.damage.count = count;
    for (int i = 0; i < count; ++i)
        frame.damage.rects[i] = DamageRect{2 * (at + i), 0, 2 * (at + i) + 1, 1};  // apart
    return frame;
}

TEST(BufferDamage, AddsUpTheFramesUntilCleared)
{
    BufferDamage damage;
    EXPECT_TRUE(damage.Whole());  // a new buffer
    damage.Add(Damaged(2, 0));
    EXPECT_TRUE(damage.Whole());  // stays so until brought up to date
    damage.Clear();
    EXPECT_TRUE(damage.Empty());
    damage.Add(Damaged(2, 0));
    EXPECT_EQ(damage.FramesBehind(), 1);
    ASSERT_EQ(damage.Count(), 2);
    damage.Add(Damaged(3, 10));
    EXPECT_EQ(damage.FramesBehind(), 2);
    ASSERT_EQ(damage.Count(), 5);
    EXPECT_EQ(damage.Rect(0).left, 0);
    EXPECT_EQ(damage.Rect(1).left, 2);
    EXPECT_EQ(damage.Rect(2).left, 20);
    EXPECT_EQ(damage.Rect(4).right, 25);
    damage.Clear();
    damage.Add(Damaged(0, 0));  // a tick that changed nothing
    EXPECT_TRUE(damage.Empty());
    EXPECT_EQ(damage.FramesBehind(), 1);
}

TEST(BufferDamage, WidensARectangleOfTheSameRowsThatAnotherFrameOverlaps)
{
    BufferDamage damage;
    damage.Clear();
    Frame frame = Damaged(1, 0);
    frame.damage.rects[0] = DamageRect{0, 0, 10, 32};
    damage.Add(frame);
    frame.damage.rects[0] = DamageRect{5, 0, 20, 32};  // overlaps: widened
    damage.Add(frame);
    ASSERT_EQ(damage.Count(), 1);
    EXPECT_EQ(damage.Rect(0).left, 0);
    EXPECT_EQ(damage.Rect(0).right, 20);
    frame.damage.rects[0] = DamageRect{5, 32, 20, 64};  // other rows: kept apart
    damage.Add(frame);
    frame.damage.rects[0] = DamageRect{21, 0, 30, 32};  // a gap: kept apart
    damage.Add(frame);
    frame.damage.rects[0] = DamageRect{5, 0, 20, 64};  // other rows, though overlapping
    damage.Add(frame);
    EXPECT_EQ(damage.Count(), 4);
    EXPECT_EQ(damage.FramesBehind(), 5);
}

TEST(BufferDamage, BecomesWholeOnAWholeFrameOrWhenFull)
{
    BufferDamage damage;
    damage.Clear();
    Frame whole = Damaged(1, 0);
    whole.whole = true;
    damage.Add(whole);
    EXPECT_TRUE(damage.Whole());

    damage.Clear();
    int added = 0;
    while (added + MAX_DAMAGE_RECTS <= BufferDamage::kCapacity) {
        damage.Add(Damaged(MAX_DAMAGE_RECTS, added));
        added += MAX_DAMAGE_RECTS;
        ASSERT_FALSE(damage.Whole());
        ASSERT_EQ(damage.Count(), added);
    }
    damage.Add(Damaged(1, 0));
    EXPECT_TRUE(damage.Whole());
}

}  // namespace

// Buffers that the compositor holds for a varying number of ticks, each brought up to date only
// with the damage it missed, against the whole picture converted plainly after every tick.
#include <cstring>
#include <vector>

#include "image/dib_image.h"
#include "spiral/animation.h"

namespace {

struct TestBuffer {
    PictureRect rect;
    BufferDamage damage;
    std::vector<std::uint8_t> pixels;  // the layout's rows; only the rectangle may be written
};

void Collect(void* context, const DamageRect& r)
{
    static_cast<std::vector<DamageRect>*>(context)->push_back(r);
}

// Each buffer holds a rectangle of the picture's device pixels at a block of 1, 2 or 3 (every
// picture pixel a block x block square), against the picture converted whole and enlarged by a
// plain loop.
TEST(ConvertMissed, KeepsEveryBufferEqualToThePictureAndReportsWhatItWrote)
{
    const int kWidth = 300, kHeight = 200;
    const std::uint8_t kUntouched = 0xab;
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xff0000, 0xff00, 0xff, 32, false, format));
    for (const int block : {1, 2, 3}) {
        SCOPED_TRACE("block " + std::to_string(block));
        const int layoutWidth = 350 * block, layoutHeight = 250 * block;
        const int stride = layoutWidth * 4;
        // The whole output; one inside the picture, not on the blocks' edges; one that passes
        // its right and bottom edges.
        const PictureRect rects[] = {{0, 0, kWidth * block, kHeight * block},
                                     {100 * block + 1, 50 * block + 1, 150 * block - 1, 100 * block},
                                     {250 * block, 150 * block, 100 * block, 100 * block}};
        std::vector<TestBuffer> buffers;
        for (const PictureRect& rect : rects)
            for (int i = 0; i < 3; ++i)
                buffers.push_back(TestBuffer{
                    rect, BufferDamage(),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(stride) * layoutHeight,
                                              kUntouched)});
        ASSERT_TRUE(StartAnimation(kWidth, kHeight, 5));
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * 4 * kHeight);
        std::vector<std::uint8_t> reference(static_cast<std::size_t>(stride) * layoutHeight);
        std::vector<DamageRect> reported;
        BlockHistory history;
        int byBlocks[BlockHistory::kFrames + 1] = {};  // updates by the blocks of 1, 2, 3 frames
        int byRectangles = 0;
        const int ticks = block == 1 ? 500 : 100;
        for (int tick = 1; tick <= ticks; ++tick) {
            const Frame& frame = StepAndDrawFrame();
            history.Add(frame);
            for (TestBuffer& b : buffers)
                b.damage.Add(frame);
            ConvertFrame(g_frameImage, format, picture.data(), kWidth * 4);
            for (int y = 0; y < kHeight * block; ++y)
                for (int x = 0; x < kWidth * block; ++x)
                    std::memcpy(&reference[static_cast<std::size_t>(y) * stride + 4 * x],
                                &picture[(static_cast<std::size_t>(y / block) * kWidth + x / block) * 4],
                                4);
            for (std::size_t n = 0; n < buffers.size(); ++n) {
                // The first buffer every tick (only the last frame missed), the others after 1
                // to 8.
                if (n != 0 &&
                    (tick * 7 + static_cast<int>(n) * 3) % (2 + static_cast<int>(n) % 7) != 0)
                    continue;
                TestBuffer& b = buffers[n];
                if (!b.damage.Whole() && history.Knows(b.damage.FramesBehind()))
                    ++byBlocks[b.damage.FramesBehind()];
                else if (!b.damage.Whole())
                    ++byRectangles;
                const std::vector<std::uint8_t> before = b.pixels;
                reported.clear();
                ConvertMissed(b.damage, history, b.rect, block, frame, format, b.pixels.data(),
                              stride, Collect, &reported);
                b.damage.Clear();
                for (int y = 0; y < layoutHeight; ++y)
                    for (int x = 0; x < layoutWidth; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * stride + 4 * x;
                        const bool inRect = x >= b.rect.x && x < b.rect.x + b.rect.width &&
                                            y >= b.rect.y && y < b.rect.y + b.rect.height;
                        const bool shown = inRect && x < kWidth * block && y < kHeight * block;
                        const std::uint8_t* want = shown ? &reference[at] : &before[at];
                        ASSERT_EQ(std::memcmp(&b.pixels[at], want, 4), 0)
                            << "tick " << tick << " buffer " << n << " at " << x << "," << y;
                        if (std::memcmp(&b.pixels[at], &before[at], 4) == 0)
                            continue;
                        bool inReported = false;
                        for (const DamageRect& r : reported)
                            inReported |= x - b.rect.x >= r.left && x - b.rect.x < r.right &&
                                          y - b.rect.y >= r.top && y - b.rect.y < r.bottom;
                        ASSERT_TRUE(inReported) << "tick " << tick << " buffer " << n
                                                << ": a write at " << x << "," << y
                                                << " not reported";
                    }
            }
        }
        if (block == 1) {
            for (int behind = 1; behind <= BlockHistory::kFrames; ++behind)
                EXPECT_GT(byBlocks[behind], 20) << behind << " frames behind";
            EXPECT_GT(byRectangles, 20);
        }
    }
}

}  // namespace
