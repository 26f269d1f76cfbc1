// The one picture fit of the X11 saver and the page: the picture is the device's size divided by
// the scale, rounded up, at most MAX_PICTURE_EXTENT a side, the device pixels it covers, and the
// sizes it cannot hold.
#include "convert/picture_fit.h"

#include <gtest/gtest.h>

TEST(FitPicture, DividesByTheScaleRoundedUpHeldToTheLargestExtent)
{
    struct Case { int width, height, scale; bool fits; int pw, ph, dw, dh; };
    const Case cases[] = {
        {1920, 1080, 1, true, 1920, 1080, 1920, 1080},
        {3840, 2161, 2, true, 1920, 1081, 3840, 2161},  // the last row of blocks cut
        {641, 1, 8, true, 81, 1, 641, 1},
        {70000, 20, 1, true, 32767, 20, 32767, 20},     // the rest of the device stays black
        {70000, 20, 2, true, 32767, 10, 65534, 20},
        {32767, 21846, 1, false, 32767, 21846, 32767, 21846},  // past 2 GiB
        {0, 10, 1, false, 0, 10, 0, 10},
        {10, 10, 0, false, 0, 0, 0, 0},
        {10, 10, 9, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.scale));
        PictureFit fit;
        EXPECT_EQ(FitPicture(c.width, c.height, c.scale, fit), c.fits);
        EXPECT_EQ(fit.tooLarge.empty(), c.fits);
        EXPECT_EQ(fit.pictureWidth, c.pw);
        EXPECT_EQ(fit.pictureHeight, c.ph);
        EXPECT_EQ(fit.deviceWidth, c.dw);
        EXPECT_EQ(fit.deviceHeight, c.dh);
    }
}
