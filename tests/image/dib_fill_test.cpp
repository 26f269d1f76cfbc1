/*
 * Draws spans, rectangles, gradients and shaded quadrilaterals into small images and compares the
 * pixels read back with values worked out by hand. Black gives an image a zeroed buffer and
 * returns it, so a draw call chains straight onto it; Pixel, Reds and CoveredColumns then turn
 * rows back into numbers. The Fill calls replace what is there, while the Add calls sum onto it
 * and stop at 255, so an added colour shows its own value only over black.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "image/dib_image.h"

namespace {

using Rgb = std::array<int, 3>;

// Bytes lie blue, green, red in memory and are returned red first, the order of the draw calls'
// arguments. Row y must exist, as GetLinePtr gives null outside the image and nothing here checks
// for it.
Rgb Pixel(const CDibImage& image, int x, int y)
{
    const std::uint8_t* p = image.GetLinePtr(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

std::vector<int> Reds(const CDibImage& image, int y)
{
    std::vector<int> reds;
    for (int x = 0; x < image.GetWidth(); ++x)
        reds.push_back(Pixel(image, x, y)[0]);
    return reds;
}

// The columns of row y that are not black, as first..last (or {-1, -1}).
std::array<int, 2> CoveredColumns(const CDibImage& image, int y)
{
    std::array<int, 2> range = {-1, -1};
    for (int x = 0; x < image.GetWidth(); ++x) {
        if (Pixel(image, x, y) != Rgb{0, 0, 0}) {
            if (range[0] < 0)
                range[0] = x;
            range[1] = x;
        }
    }
    return range;
}

// Create zeroes the buffer each time, so calling this on a used image wipes the earlier drawing.
CDibImage& Black(CDibImage& image, int width, int height)
{
    EXPECT_EQ(image.Create(width, height, 24), 1);
    return image;
}

// Padding counts too, since the loop runs over whole strides.
bool AllBytesZero(const CDibImage& image)
{
    for (int i = 0; i < image.GetHeight() * image.GetStride(); ++i)
        if (image.GetBits()[i] != 0)
            return false;
    return true;
}

// A COLORREF keeps red in its low byte, so each draw adds 1 to red: a pixel covered twice by one
// shape would read 2.
const COLORREF kRed1 = 0x000001;

}  // namespace

TEST(FillSpan, ClipsAndAcceptsEitherOrderOfEnds)
{
    struct Case { int x0, x1, y; std::vector<int> reds; };
    // Both ends are included, so 1..3 and 3..1 light the same three columns. The length of
    // INT32_MIN..INT32_MAX does not fit in an int, so the span cannot be measured that way before
    // it is clipped.
    const Case cases[] = {
        {-5, -1, 0, {0, 0, 0, 0, 0}},
        {5, 9, 0, {0, 0, 0, 0, 0}},
        {0, 4, -1, {0, 0, 0, 0, 0}},
        {3, 1, 0, {0, 7, 7, 7, 0}},
        {1, 3, 0, {0, 7, 7, 7, 0}},
        {-100, 100, 0, {7, 7, 7, 7, 7}},
        {INT32_MIN, INT32_MAX, 0, {7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        CDibImage image;
        Black(image, 5, 2).FillSpan(c.x0, c.x1, c.y, 7, 0, 0);
        EXPECT_EQ(Reds(image, 0), c.reds) << c.x0 << ".." << c.x1 << " row " << c.y;
        EXPECT_EQ(Reds(image, 1), std::vector<int>(5, 0));
    }
    CDibImage image;
    Black(image, 5, 2).FillSpan(0, 4, 2, 7, 0, 0);  // row == height
    EXPECT_TRUE(AllBytesZero(image));
}

TEST(FillSpan, WritesBlueGreenRedAndNeverThePadding)
{
    CDibImage image;
    Black(image, 5, 2);  // 15 bytes of pixels and 1 of padding per row
    // The ends clip to columns 0..4, which are bytes 0..14. Byte 14 is the last pixel's red, so
    // checking it together with byte 15 pins the exact end of the write.
    image.FillSpan(-10, 10, 0, 1, 2, 3);
    image.FillSpan(-10, 10, 1, 9, 9, 9);
    const std::uint8_t* row0 = image.GetLinePtr(0);
    EXPECT_EQ(row0[0], 3);
    EXPECT_EQ(row0[1], 2);
    EXPECT_EQ(row0[2], 1);
    EXPECT_EQ(row0[15], 0);
    EXPECT_EQ(image.GetLinePtr(1)[14], 9);
    EXPECT_EQ(image.GetLinePtr(1)[15], 0);
}

TEST(FillRect, FillsTheClippedRowsBetweenEitherCorners)
{
    CDibImage image;
    Black(image, 4, 4).FillRect(3, 2, -1, 0, 5, 0, 0);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Reds(image, y), std::vector<int>(4, 5)) << y;
    EXPECT_EQ(Reds(image, 3), std::vector<int>(4, 0));

    Black(image, 4, 4).FillRect(0, 4, 3, 9, 5, 0, 0);    // below the image
    Black(image, 4, 4).FillRect(0, -9, 3, -1, 5, 0, 0);  // above it
    Black(image, 4, 4).FillRect(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 5, 0, 0);
    EXPECT_TRUE(AllBytesZero(image));
}

TEST(AddGradientSpan, RampsTruncateAndCountFromTheUnclippedEnd)
{
    // Equal ends leave no distance to divide by, so that case takes the mean: (100 + 51) / 2 = 75.
    struct Case { int width, x0, x1, red0, red1; std::vector<int> reds; };
    // The offset from red0 is (red1 - red0) * (x - x0) / (x1 - x0), truncated. It counts from x0
    // even when that is the right end: for 4..0, column 1 is 0 + 255 * 3 / 4 = 191, where counting
    // from the left would give 255 - 63 = 192. With -2..2, column 0 is already two of four steps
    // along, so it gets 20.
    const Case cases[] = {
        {5, 0, 4, 0, 255, {0, 63, 127, 191, 255}},
        {5, 4, 0, 0, 255, {255, 191, 127, 63, 0}},
        {4, 0, 3, 10, 0, {10, 7, 4, 0}},          // toward zero, not down
        {5, -2, 2, 0, 40, {20, 30, 40, 0, 0}},    // clipped first end
        {5, 3, 9, 0, 60, {0, 0, 0, 0, 10}},       // clipped second end
        {5, 2, 2, 100, 51, {0, 0, 75, 0, 0}},     // equal ends: the mean
        {5, 1, 3, 90, 90, {0, 90, 90, 90, 0}},    // one colour
        {5, -1, -9, 0, 255, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CDibImage image;
        Black(image, c.width, 1).AddGradientSpan(c.x0, c.x1, 0, c.red0, 0, 0, c.red1, 0, 0);
        EXPECT_EQ(Reds(image, 0), c.reds) << c.x0 << ".." << c.x1;
    }
}

TEST(AddGradientSpan, InterpolatesEachChannelAndSaturatesAt255)
{
    CDibImage image;
    Black(image, 3, 1).AddGradientSpan(0, 2, 0, 0, 100, 200, 200, 100, 0);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{0, 100, 200}));
    EXPECT_EQ(Pixel(image, 1, 0), (Rgb{100, 100, 100}));
    EXPECT_EQ(Pixel(image, 2, 0), (Rgb{200, 100, 0}));

    Black(image, 1, 1);
    image.FillSpan(0, 0, 0, 250, 10, 0);
    // Red 250 + 10 stops at 255 instead of wrapping to 4, while green and blue add up exactly.
    image.AddGradientSpan(0, 0, 0, 10, 10, 10, 10, 10, 10);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgb{255, 20, 10}));
}

TEST(AddGradientSpan, ExtremeArgumentsStayInsideTheRow)
{
    // Far-apart ends and out-of-range channels must neither overflow nor write outside the row.
    CDibImage image;
    Black(image, 4, 3);
    // All three ramps aim at row 1, and rows 0 and 2 are its neighbours in memory. The distance
    // between the first call's ends is 4294967295, which does not fit in an int.
    image.AddGradientSpan(INT32_MIN, INT32_MAX, 1, 0, 0, 0, 255, 255, 255);
    image.AddGradientSpan(INT32_MAX, INT32_MIN, 1, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN, 7);
    image.AddGradientSpan(-3000000, 3000000, 1, 0, 0, 0, 255, 0, 0);
    EXPECT_EQ(Reds(image, 0), std::vector<int>(4, 0));
    EXPECT_EQ(Reds(image, 2), std::vector<int>(4, 0));
    // On a 3-million-column ramp from 0 to 255, columns 0..3 sit right in the middle.
    EXPECT_EQ(Pixel(image, 0, 1)[0], 255);  // saturated by the first two ramps
    EXPECT_EQ(image.GetLinePtr(1)[12], 0);  // padding
}

TEST(AddGouraudQuad, TriangleGivenWithItsThirdCornerTwice)
{
    const COLORREF c = 0x000064C8;  // red 200, green 100
    CDibImage image;
    Black(image, 7, 6).AddGouraudQuad(1, 0, 5, 2, 0, 4, 0, 4, c, c, c, c);
    // A crossing is counted from the edge's first corner and truncated toward zero. On row 3 the
    // edge from (5, 2) to (0, 4) gives 5 - 5 / 2 = 3; on row 1 the closing edge from (0, 4) to (1,
    // 0) gives 3 / 4 = 0.
    const std::array<int, 2> expected[] = {{1, 1}, {0, 3}, {0, 5}, {0, 3}, {0, 0}, {-1, -1}};
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(CoveredColumns(image, y), expected[y]) << "row " << y;
        for (int x = expected[y][0]; x >= 0 && x <= expected[y][1]; ++x)
            EXPECT_EQ(Pixel(image, x, y), (Rgb{200, 100, 0}));
    }
    image.AddGouraudQuad(1, 0, 5, 2, 0, 4, 0, 4, c, c, c, c);
    EXPECT_EQ(Pixel(image, 2, 2), (Rgb{255, 200, 0}));
}

TEST(AddGouraudQuad, CoversFromTheOutermostCrossingsOfEachRow)
{
    struct Case {
        const char* name;
        int width, height;
        int corners[8];
        std::vector<std::array<int, 2>> rows;  // covered columns of each row
    };
    // The two sloping cases are one triangle with its slanted edge reversed: on row 1 it crosses
    // at 4 / 3 = 1 from the top but at 4 - 8 / 3 = 2 from the bottom, so reordering corners can
    // change pixels.
    const Case cases[] = {
        {"horizontal edges", 5, 4, {0, 0, 3, 0, 3, 2, 0, 2}, {{0, 3}, {0, 3}, {0, 3}, {-1, -1}}},
        {"all on one row", 5, 3, {1, 1, 4, 1, 2, 1, 2, 1}, {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"sloping edge from the top", 5, 4, {0, 0, 4, 3, 0, 3, 0, 3}, {{0, 0}, {0, 1}, {0, 2}, {0, 4}}},
        {"sloping edge from the bottom", 5, 4, {4, 3, 0, 0, 0, 3, 0, 3}, {{0, 0}, {0, 2}, {0, 3}, {0, 4}}},
        {"wholly outside", 5, 3, {5, 0, 7, 0, 7, 2, 5, 2}, {{-1, -1}, {-1, -1}, {-1, -1}}},
        {"above", 5, 3, {0, -9, 4, -9, 4, -1, 0, -1}, {{-1, -1}, {-1, -1}, {-1, -1}}},
    };
    for (const Case& c : cases) {
        CDibImage image;
        const int* p = c.corners;
        Black(image, c.width, c.height)
            .AddGouraudQuad(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], kRed1, kRed1, kRed1, kRed1);
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(CoveredColumns(image, y), c.rows[y]) << c.name << ", row " << y;
    }
}

TEST(AddGouraudQuad, SelfIntersectingOutlineIsFilledOnceAcrossItsNotches)
{
    CDibImage image;
    // Row 1 is crossed at columns 0, 1, 3 and 4. Only the outermost two count, so column 2,
    // between the diagonals, is filled as well.
    Black(image, 5, 5).AddGouraudQuad(0, 0, 4, 4, 4, 0, 0, 4, kRed1, kRed1, kRed1, kRed1);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(Reds(image, y), std::vector<int>(5, 1)) << y;
}

TEST(AddGouraudQuad, InterpolatesCornerColours)
{
    CDibImage image;
    Black(image, 5, 5).AddGouraudQuad(0, 0, 4, 2, 0, 4, 0, 4, 0x0000C8, 0x00C800, 0xC80000, 0xC80000);
    // Row 1 starts three quarters of the way from blue to red, {150, 0, 50}, and ends at column 2
    // halfway from red to green, {100, 100, 0}. Column 1 is the middle of those two.
    const std::vector<std::vector<Rgb>> expected = {
        {{200, 0, 0}},
        {{150, 0, 50}, {125, 50, 25}, {100, 100, 0}},
        {{100, 0, 100}, {75, 50, 75}, {50, 100, 50}, {25, 150, 25}, {0, 200, 0}},
        {{50, 0, 150}, {25, 50, 125}, {0, 100, 100}},
        {{0, 0, 200}},
    };
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Rgb want = x < static_cast<int>(expected[y].size()) ? expected[y][x] : Rgb{0, 0, 0};
            EXPECT_EQ(Pixel(image, x, y), want) << x << "," << y;
        }
    }
}

TEST(AddGouraudQuad, ShadesAlongTheEdges)
{
    CDibImage image;
    Black(image, 5, 5).AddGouraudQuad(0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 200, 200);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(Reds(image, y), std::vector<int>(5, 50 * y)) << y;

    Black(image, 5, 5).AddGouraudQuad(0, 0, 4, 0, 4, 4, 0, 4, 0, 100, 100, 0);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(Reds(image, y), (std::vector<int>{0, 25, 50, 75, 100})) << y;

    // Partly outside: the ramp still runs from column -3.
    Black(image, 4, 3).AddGouraudQuad(-3, -2, 2, -2, 2, 2, -3, 2, 0, 100, 100, 0);
    // Columns -3 to 2 make five steps of 20, so column 0 is at 60, and column 3 lies past the
    // right edge.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Reds(image, y), (std::vector<int>{60, 80, 100, 0})) << y;
}

TEST(AddGouraudQuad, ExtremeCornersNeitherOverflowNorWriteOutside)
{
    // Every combination of far-off coordinates; under UBSan any signed overflow fails the test.
    const int far[] = {INT32_MIN, -1000000000, -40000, -1, 0, 2, 40000, 1000000000, INT32_MAX};
    CDibImage image;
    Black(image, 3, 3);
    // ~a is -a - 1, which exists even for INT32_MIN, where -a would overflow.
    for (int a : far)
        for (int b : far)
            image.AddGouraudQuad(a, b, b, a, 1, 1, ~a, b, 0xFFFFFF, 0, 0x808080, 0xFFFFFF);
    // A shape spanning the whole int32 plane covers the whole image.
    Black(image, 3, 3).AddGouraudQuad(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX,
                                      INT32_MIN, INT32_MAX, kRed1, kRed1, kRed1, kRed1);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Reds(image, y), std::vector<int>(3, 1));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(image.GetLinePtr(y)[9], 0);  // padding untouched
}

TEST(FillPrimitives, DrawNothingWithoutA24BitBuffer)
{
    // Each call overlaps the 10x10 images below, so bytes left at zero come from the depth and not
    // from clipping.
    auto drawAll = [](CDibImage& image) {
        image.FillSpan(0, 9, 0, 1, 2, 3);
        image.FillRect(0, 0, 9, 9, 1, 2, 3);
        image.AddGradientSpan(0, 9, 0, 1, 2, 3, 4, 5, 6);
        image.AddGouraudQuad(0, 0, 9, 0, 9, 9, 0, 9, kRed1, kRed1, kRed1, kRed1);
    };
    CDibImage empty;
    drawAll(empty);
    EXPECT_EQ(empty.GetBits(), nullptr);
    for (int depth : {1, 8, 16, 48}) {
        CDibImage other;
        ASSERT_EQ(other.Create(10, 10, depth), 1);
        drawAll(other);
        for (int i = 0; i < 10 * other.GetStride(); ++i)
            ASSERT_EQ(other.GetBits()[i], 0) << "depth " << depth;
    }
    // This image did own a 24-bit buffer, so the draw calls must notice that it has been released.
    CDibImage destroyed;
    ASSERT_EQ(destroyed.Create(10, 10, 24), 1);
    destroyed.Destroy();
    drawAll(destroyed);
    EXPECT_EQ(destroyed.GetBits(), nullptr);
}
