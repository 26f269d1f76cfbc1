// The one limit of the picture's extent, for every frontend: a side is held to 0..32767.
#include <gtest/gtest.h>

#include "image/dib_image.h"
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
// extent; the frame's damage is that picture.
TEST(PictureExtent, HoldsTheStartAndTheResize)
{
    const struct {
        int width, height;
        int extentWidth, extentHeight;
    } cases[] = {{40000, 10, 32767, 10}, {10, 65536 + 20, 10, 32767}, {32768, 32768, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int created = StartAnimation(c.width, c.height, 1);
        EXPECT_EQ(g_screenWidth, PictureExtent(c.width));
        EXPECT_EQ(g_screenHeight, PictureExtent(c.height));
        if (c.extentWidth == 0) {
            // 32767 x 32767 at 3 bytes a pixel is past the 2 GiB a picture holds.
            EXPECT_EQ(created, 0);
            EXPECT_EQ(GetFrame().damage.count, 0);
            continue;
        }
        ASSERT_EQ(created, 1);
        EXPECT_EQ(g_frameImage.GetWidth(), c.extentWidth);
        EXPECT_EQ(g_frameImage.GetHeight(), c.extentHeight);
        EXPECT_EQ(GetFrame().damage.rects[0].right, c.extentWidth);
        EXPECT_EQ(GetFrame().damage.rects[0].bottom, c.extentHeight);
        StepAndDrawFrame();
        ASSERT_EQ(ResizeAnimation(c.height, c.width), 1);
        EXPECT_EQ(g_frameImage.GetWidth(), c.extentHeight);
        EXPECT_EQ(g_frameImage.GetHeight(), c.extentWidth);
    }
    g_frameImage.Destroy();
}
