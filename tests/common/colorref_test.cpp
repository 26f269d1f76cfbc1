/*
 * Pins where each channel sits in a COLORREF, red in bits 0-7, green in 8-15 and blue in 16-23,
 * checking both directions against literal values, so matching mistakes in the two functions
 * cannot cancel out.
 */
#include "common/colorref.h"

#include <gtest/gtest.h>

TEST(SplitColor, TakesRedFromTheLowByteAndIgnoresTheTopByte)
{
    struct Case { COLORREF color; std::int32_t red, green, blue; };
    const Case cases[] = {
        {0x0050F0F0, 240, 240, 80},
        {0x00000000, 0, 0, 0},
        {0x00FFFFFF, 255, 255, 255},
        {0x00010203, 3, 2, 1},
        {0xFF0000FF, 255, 0, 0},  // bits 24-31 ignored
        {0xAB123456, 0x56, 0x34, 0x12},
    };
    for (const Case& c : cases) {
        // No 8-bit channel can be -1, so an output left unwritten fails even for black.
        std::int32_t r = -1, g = -1, b = -1;
        SplitColor(c.color, r, g, b);
        EXPECT_EQ(r, c.red) << std::hex << c.color;
        EXPECT_EQ(g, c.green) << std::hex << c.color;
        EXPECT_EQ(b, c.blue) << std::hex << c.color;
    }
}

TEST(PackColor, IsTheInverseOfSplitColorForChannelValues)
{
    EXPECT_EQ(PackColor(240, 240, 80), 0x0050F0F0u);
    EXPECT_EQ(PackColor(1, 2, 3), 0x00030201u);
    EXPECT_EQ(PackColor(0x1FF, 0, 0), 0x000000FFu);  // only the low 8 bits of a channel count
}
