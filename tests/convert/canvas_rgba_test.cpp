#include "convert/canvas_rgba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/frame.h"

namespace {

const std::uint8_t kUntouched = 0xAA;

}  // namespace

// The staged target (the page's): its buffer holds any frame's damage, a buffer too small or a
// size too large is refused rather than written past, and a rectangle that the scale carries
// past the canvas is cut to it, each laid out at a multiple of its own row.
TEST(CanvasStaged, HoldsAnyFrameAndRefusesWhatItCannotHold)
{
    EXPECT_EQ(CCanvasStagedTarget::StagingBytes(10, 5), 4u * 10 * 5 + 4u * 10 * MAX_DAMAGE_RECTS);
    EXPECT_EQ(CCanvasStagedTarget::StagingBytes(0, 5), 0u);
    EXPECT_EQ(CCanvasStagedTarget::StagingBytes(5, -1), 0u);
    EXPECT_EQ(CCanvasStagedTarget::StagingBytes(32767, 32767), 0u);  // past 32-bit offsets

    CCanvasStagedTarget target;
    std::vector<std::uint8_t> memory(CCanvasStagedTarget::StagingBytes(21, 13), kUntouched);
    EXPECT_FALSE(target.Bind(memory.data(), memory.size() - 1, 21, 13, 1));
    EXPECT_FALSE(target.Bind(nullptr, memory.size(), 21, 13, 1));
    ASSERT_TRUE(target.Bind(memory.data(), memory.size(), 21, 13, 2));

    // Picture rectangles at scale 2 on a 21 x 13 canvas: the second reaches past its right and
    // bottom edges, the third lies wholly outside and is left out.
    const DamageRect areas[3] = {{0, 0, 3, 2}, {8, 4, 11, 7}, {11, 0, 12, 1}};
    target.BeginAreas(areas, 3);
    ASSERT_EQ(target.GetCount(), 2);
    const DamageRect first = target.GetRects()[0], second = target.GetRects()[1];
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.right, 6);
    EXPECT_EQ(first.bottom, 4);
    EXPECT_EQ(second.left, 16);
    EXPECT_EQ(second.top, 8);
    EXPECT_EQ(second.right, 21);
    EXPECT_EQ(second.bottom, 13);
    EXPECT_EQ(target.GetOffsets()[0], 0);
    // The second after the first's 4 rows of 24 bytes, at the next multiple of its 20-byte rows.
    EXPECT_EQ(target.GetOffsets()[1], 100);

    // Row 4 of the second area (device rows 8 and 9), from a row of blue, green, red pixels.
    std::vector<std::uint8_t> bgr(3 * 11 + 16, 0);
    for (int x = 0; x < 11; ++x) {
        bgr[3 * x] = static_cast<std::uint8_t>(x);
        bgr[3 * x + 1] = 100;
        bgr[3 * x + 2] = static_cast<std::uint8_t>(200 + x);
    }
    target.WriteAreaRow(1, 4, bgr.data());
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 5; ++i) {
            const std::size_t at = 100 + 20 * row + 4 * i;
            const int x = (16 + i) / 2;
            EXPECT_EQ(memory[at], 200 + x);
            EXPECT_EQ(memory[at + 1], 100);
            EXPECT_EQ(memory[at + 2], x);
            EXPECT_EQ(memory[at + 3], 255);
        }
    EXPECT_EQ(memory[140], kUntouched);  // the area's next row is another picture row's
    EXPECT_EQ(memory[99], kUntouched);   // the alignment's gap
    target.WriteAreaRow(2, 0, bgr.data());  // left out: writes nothing
    target.WriteAreaRow(-1, 0, bgr.data());
    EXPECT_EQ(std::count(memory.begin() + 160, memory.end(), kUntouched),
              static_cast<std::ptrdiff_t>(memory.size() - 160));
}
