/*
 * Checks how an image lays out, replaces and releases its pixel buffer, and which sizes it
 * accepts. Create sets the depth, size, stride and zeroed buffer together, and the getters and
 * GetLinePtr then report them. A failed Create has two outcomes: a bad depth keeps the old image,
 * while a bad size under a valid depth leaves it empty.
 */
#include "image/dib_image.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CDibImage, NewImageIsEmptyAndSafe)
{
    CDibImage image;
    EXPECT_EQ(image.GetBits(), nullptr);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetLinePtr(0), nullptr);
    image.Destroy();  // a release of nothing is harmless
    image.Destroy();
    EXPECT_EQ(image.GetBits(), nullptr);
}

TEST(CDibImage, StrideFollowsDepthAndWidth)
{
    struct Case { std::int32_t depth, width, stride; };
    // Rows are rounded up to 4 bytes: 33 pixels of 24 bits take 99 bytes and get 100. Depth 3 is
    // stored as three 1-bit planes, each rounded by itself, so 33 pixels take 3 * 8 = 24 bytes and
    // not the 16 that 99 packed bits would need.
    const Case cases[] = {
        {1, 1, 4},   {1, 33, 8},   {1, 640, 80},
        {3, 1, 12},  {3, 33, 24},  {3, 640, 240},
        {4, 1, 4},   {4, 33, 20},  {4, 640, 320},
        {8, 1, 4},   {8, 33, 36},  {8, 640, 640},
        {16, 1, 4},  {16, 33, 68}, {16, 640, 1280},
        {24, 1, 4},  {24, 33, 100}, {24, 640, 1920}, {24, 5, 16},
        {48, 1, 8},  {48, 33, 200}, {48, 640, 3840},
    };
    for (const Case& c : cases) {
        CDibImage image;
        ASSERT_EQ(image.Create(c.width, 3, c.depth), 1) << c.depth << " " << c.width;
        EXPECT_EQ(image.GetStride(), c.stride) << c.depth << " " << c.width;
        EXPECT_EQ(image.GetPlaneStride(), c.stride);
        // The plane width is the whole row in bits, padding included.
        EXPECT_EQ(image.GetPlaneWidth(), 8 * c.stride);
        EXPECT_EQ(image.GetPlaneHeight(), 3);
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetDepth(), c.depth);
    }
}

TEST(CDibImage, RowsAreStoredBottomUp)
{
    CDibImage image;
    ASSERT_EQ(image.Create(640, 480, 24), 1);
    EXPECT_EQ(image.GetPlaneWidth(), 15360);
    const std::uint8_t* bits = image.GetBits();
    EXPECT_EQ(image.GetLinePtr(479), bits);
    // Row 0 is the top of the picture and comes last in memory, after 479 rows of 1920 bytes.
    EXPECT_EQ(image.GetLinePtr(0), bits + 919680);
    EXPECT_EQ(image.GetLinePtr(-1), nullptr);
    EXPECT_EQ(image.GetLinePtr(480), nullptr);
    for (std::size_t i = 0; i < 921600; ++i)
        ASSERT_EQ(bits[i], 0) << i;

    CDibImage small;
    ASSERT_EQ(small.Create(5, 2, 24), 1);
    EXPECT_EQ(small.GetStride(), 16);
    EXPECT_EQ(small.GetLinePtr(1), small.GetBits());
    EXPECT_EQ(small.GetLinePtr(0), small.GetBits() + 16);

    CDibImage tiny;
    ASSERT_EQ(tiny.Create(1, 1, 24), 1);
    EXPECT_EQ(tiny.GetStride(), 4);
    EXPECT_EQ(tiny.GetLinePtr(0), tiny.GetBits());
}

TEST(CDibImage, InvalidDepthLeavesAnExistingImageUntouched)
{
    CDibImage image;
    ASSERT_EQ(image.Create(4, 3, 24), 1);
    image.GetLinePtr(1)[2] = 99;
    // The address and the marked byte together show that the old buffer was neither replaced nor
    // cleared.
    std::uint8_t* const before = image.GetBits();
    for (std::int32_t depth : {0, 2, 5, 12, 32, -24}) {
        EXPECT_EQ(CDibImage::IsValidDepth(depth), 0);
        EXPECT_EQ(image.Create(8, 8, depth), 0) << depth;
        EXPECT_EQ(image.GetBits(), before);
        EXPECT_EQ(image.GetWidth(), 4);
        EXPECT_EQ(image.GetHeight(), 3);
        EXPECT_EQ(image.GetDepth(), 24);
        EXPECT_EQ(image.GetStride(), 12);
        EXPECT_EQ(image.GetLinePtr(1)[2], 99);
    }
}

TEST(CDibImage, BadSizeLeavesTheImageEmpty)
{
    struct Case { std::int32_t width, height; };
    // At 24 bits, a row of 200000000 pixels is 4800000000 bits, too many for a 32-bit plane width
    // although its bytes would fit. For 30000x30000 each row is fine, but the buffer would need
    // 2700000000 bytes.
    const Case cases[] = {{0, 5}, {-5, 5}, {5, 0}, {5, -1}, {INT32_MIN, 5},
                          // sizes whose rows or buffer cannot be addressed are refused
                          {INT32_MAX, 1}, {200000000, 1}, {30000, 30000}};
    for (const Case& c : cases) {
        CDibImage image;
        // Starting from a live image shows that the zeros below come from the failed call and not
        // from a new object.
        ASSERT_EQ(image.Create(4, 4, 24), 1);
        EXPECT_EQ(image.Create(c.width, c.height, 24), 0) << c.width << "x" << c.height;
        EXPECT_EQ(image.GetBits(), nullptr);
        EXPECT_EQ(image.GetDepth(), 0);
        EXPECT_EQ(image.GetStride(), 0);
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
        EXPECT_EQ(image.GetLinePtr(0), nullptr);
    }
}

TEST(CDibImage, CreatingAnewGivesAZeroBuffer)
{
    // Run under AddressSanitizer this also shows the old buffer is released exactly once.
    CDibImage image;
    ASSERT_EQ(image.Create(7, 5, 24), 1);
    // Without this pattern, a buffer that was reused but not cleared could still read as zero.
    std::memset(image.GetBits(), 0xAB, 5 * image.GetStride());
    ASSERT_EQ(image.Create(9, 6, 24), 1);
    for (int i = 0; i < 6 * image.GetStride(); ++i)
        ASSERT_EQ(image.GetBits()[i], 0) << i;
    image.Destroy();
    image.Destroy();
}

TEST(CDibImage, FitsSizeIsTheLimitCreateApplies)
{
    struct Case { std::int32_t width, height, depth, fits; };
    // The one-row limits are the same at both depths: 44739242 pixels of 48 bits and 2147483616 of
    // 1 bit are each 2147483616 bits, or 67108863 words of 32 bits.
    const Case cases[] = {
        {1, 1, 24, 1},          {640, 480, 24, 1},
        // 24-bit rows of 98304 bytes: 21845 of them fit in 2147483647 bytes, 21846 do not
        {32767, 21845, 24, 1},  {32767, 21846, 24, 0},
        // 4-byte rows: the last height below 2^31 bytes, and the first at it
        {4, 536870911, 8, 1},   {4, 536870912, 8, 0},
        {1, 178956970, 3, 1},   {1, 178956971, 3, 0},  // 12-byte rows of a 3-plane image
        // one row: the widest plane of 32-bit width (67108863 words), and one word more
        {2147483616, 1, 1, 1},  {2147483617, 1, 1, 0},  {INT32_MAX, 1, 1, 0},
        {44739242, 1, 48, 1},   {44739243, 1, 48, 0},
        {0, 1, 24, 0},          {1, 0, 24, 0},          {-5, 5, 24, 0},  {5, INT32_MIN, 24, 0},
        {8, 8, 32, 0},          {8, 8, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDibImage::FitsSize(c.width, c.height, c.depth), c.fits)
            << c.width << "x" << c.height << " at " << c.depth;
        // Only refused sizes go on to Create, since the largest accepted ones would allocate
        // almost 2 GiB. The image is live beforehand, so the refusal is also tried where a buffer
        // already exists.
        if (c.fits == 0) {
            CDibImage image;
            ASSERT_EQ(image.Create(2, 2, 24), 1);
            EXPECT_EQ(image.Create(c.width, c.height, c.depth), 0) << c.width << "x" << c.height;
        }
    }
}
