// The one limit of the picture's extent, for every frontend: a side is held to 0..32767.
#include <gtest/gtest.h>

#include "image/block_mask.h"
#include "image/frame.h"
#include "spiral/animation.h"
#include "spiral/spiral_state.h"

TEST(PictureExtent, IsThePixelCountHeldToTheSixteenBitRange)
{
    const struct {
        int pixels;
        int extent;
    } cases[] = {
        {-5, 0}, {0, 0}, {1, 1}, {800, 800}, {32766, 32766}, {32767, 32767}, {32768, 32767},
        {65536 + 800, 32767}, {0x7FFFFFFF, 32767}, {-0x7FFFFFFF - 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureExtent(c.pixels), c.extent) << c.pixels << " pixels";
}

// A start or a resize past the limit makes the picture at the limit, never a wrapped or negative
// extent; the damage of a draw into memory that holds nothing known is that picture.
TEST(PictureExtent, HoldsTheStartAndTheResize)
{
    const struct {
        int width, height;
        int extentWidth, extentHeight;
    } cases[] = {{40000, 10, 32767, 10}, {10, 65536 + 20, 10, 32767}, {-3, 5, 0, 5}};
    CBlockMask drawn;
    FrameDamage damage;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        StartAnimation(c.width, c.height, 1);
        EXPECT_EQ(PictureWidth(), c.extentWidth);
        EXPECT_EQ(PictureHeight(), c.extentHeight);
        MarkState(drawn);
        DamageBetweenDraws(nullptr, drawn, damage);
        if (c.extentWidth == 0) {
            EXPECT_EQ(damage.count, 0);
            continue;
        }
        ASSERT_EQ(damage.count, 1);
        EXPECT_EQ(damage.rects[0].right, c.extentWidth);
        EXPECT_EQ(damage.rects[0].bottom, c.extentHeight);
        ResizeAnimation(c.height, c.width);
        EXPECT_EQ(PictureWidth(), c.extentHeight);
        EXPECT_EQ(PictureHeight(), c.extentWidth);
    }
    StopAnimation();
}
