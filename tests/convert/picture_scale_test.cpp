// The one rounding of a desktop's scale to the picture scale, and the picture's extent at a scale.
#include <gtest/gtest.h>

#include <cmath>

#include "convert/picture_scale.h"

// A fraction rounds up only from three quarters: 1.74 gives 1, 1.75 gives 2. Results stay within 1
// to 8, so 12.0 gives 8 and -3.0 gives 1.
TEST(PictureScale, RoundsTheDesktopFactorOnce)
{
    const struct {
        double factor;
        int scale;
    } cases[] = {
        {0.5, 1}, {1.0, 1}, {1.25, 1}, {1.5, 1}, {1.74, 1}, {1.75, 2}, {2.0, 2}, {2.5, 2},
        {2.74, 2}, {2.75, 3}, {3.0, 3}, {4.0, 4}, {7.75, 8}, {8.0, 8}, {12.0, 8}, {-3.0, 1},
        {std::nan(""), 1}, {INFINITY, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureScaleForFactor(c.factor), c.scale) << c.factor;
}

// 168 / 96 is 1.75, the first step to 2, while 144 / 96 is 1.5 and stays 1.
TEST(PictureScale, TakesNinetySixDotsPerInchAsOne)
{
    const struct {
        double dpi;
        int scale;
    } cases[] = {{0, 1}, {-96, 1}, {96, 1}, {120, 1}, {144, 1}, {168, 2}, {192, 2}, {264, 3}, {288, 3}, {384, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(PictureScaleForDpi(c.dpi), c.scale) << c.dpi;
}

// A partly covered last block still counts: 641 at 2 gives 321. 65535 at 2 gives 32768, so
// FitPicture's 32767 limit is not applied here.
TEST(PictureScale, TheExtentIsTheDevicePixelsDividedRoundingUp)
{
    const struct {
        int pixels, scale, extent;
    } cases[] = {{0, 2, 0}, {-4, 2, 0}, {1, 2, 1}, {640, 1, 640}, {640, 2, 320}, {641, 2, 321},
                 {481, 3, 161}, {3840, 2, 1920}, {7, 8, 1}, {65535, 2, 32768}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaledExtent(c.pixels, c.scale), c.extent) << c.pixels << " at " << c.scale;
}
