#include "convert/canvas_rgba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core_frame.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "spiral/animation.h"

namespace {

const std::uint8_t kUntouched = 0xAA;

// What pixel (x, y) of the frame must become on the canvas: its red, green, blue and full alpha.
std::vector<std::uint8_t> Expected(const CDibImage& frame, int x, int y)
{
    const std::uint8_t* bgr = frame.GetLinePtr(y) + 3 * x;
    return {bgr[2], bgr[1], bgr[0], 255};
}

std::vector<std::uint8_t> At(const std::vector<std::uint8_t>& dest, int stride, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>(y) * stride + 4 * x;
    return {dest[at], dest[at + 1], dest[at + 2], dest[at + 3]};
}

// Every pixel with its own colour: the channels differ from each other and from their neighbours',
// so a swapped channel, a flipped row or a shifted column shows.
void MakePatternFrame(CDibImage& frame, int width, int height)
{
    ASSERT_EQ(frame.Create(width, height, 24), 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.GetLinePtr(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(3 * x + 7 * y + 1);   // blue
            p[1] = static_cast<std::uint8_t>(5 * x + 11 * y + 2);  // green
            p[2] = static_cast<std::uint8_t>(x * 13 + y * 17 + 3); // red
        }
}

TEST(CanvasRgba, TurnsBottomUpBgrRowsIntoTopDownRgba)
{
    // A 3x2 frame: top row pale yellow, red, black; bottom row white, green, blue.
    CDibImage frame;
    ASSERT_EQ(frame.Create(3, 2, 24), 1);
    const std::uint8_t rgb[2][3][3] = {{{240, 240, 80}, {255, 0, 0}, {0, 0, 0}},
                                       {{255, 255, 255}, {0, 255, 0}, {0, 0, 255}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = frame.GetLinePtr(y) + 3 * x;
            p[0] = rgb[y][x][2];
            p[1] = rgb[y][x][1];
            p[2] = rgb[y][x][0];
        }
    // Rows with room after the pixels: the room must stay as it was.
    const int stride = 3 * 4 + 6;
    std::vector<std::uint8_t> dest(2 * stride, kUntouched);
    ConvertToCanvasRgba(frame, dest.data(), stride);
    const std::vector<std::uint8_t> top = {240, 240, 80, 255, 255, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<std::uint8_t> bottom = {255, 255, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(dest.begin(), dest.begin() + 12), top);
    EXPECT_EQ(std::vector<std::uint8_t>(dest.begin() + stride, dest.begin() + stride + 12), bottom);
    for (int row = 0; row < 2; ++row)
        for (int i = 12; i < stride; ++i)
            EXPECT_EQ(dest[row * stride + i], kUntouched) << "byte " << i << " of row " << row;
}

TEST(CanvasRgba, WritesTheRectangleOnlyClippedToTheFrame)
{
    const int width = 7, height = 5;
    CDibImage frame;
    MakePatternFrame(frame, width, height);
    struct Case {
        const char* name;
        DamageRect rect;
        DamageRect written;  // what must change; empty when nothing may
    };
    const Case cases[] = {
        {"inside", {2, 1, 5, 4}, {2, 1, 5, 4}},
        {"one pixel", {6, 4, 7, 5}, {6, 4, 7, 5}},
        {"one column", {0, 0, 1, 5}, {0, 0, 1, 5}},
        {"one row", {0, 2, 7, 3}, {0, 2, 7, 3}},
        {"the whole picture", {0, 0, 7, 5}, {0, 0, 7, 5}},
        {"reaching past every side", {-3, -2, 12, 9}, {0, 0, 7, 5}},
        {"past the right and bottom", {4, 3, 40, 30}, {4, 3, 7, 5}},
        {"wholly outside", {8, 0, 12, 5}, {0, 0, 0, 0}},
        {"wholly above", {0, -4, 7, 0}, {0, 0, 0, 0}},
        {"empty", {3, 3, 3, 4}, {0, 0, 0, 0}},
        {"inverted", {5, 4, 2, 1}, {0, 0, 0, 0}},
    };
    const int stride = width * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * height, kUntouched);
        ConvertToCanvasRgba(frame, c.rect, dest.data(), stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= c.written.left && x < c.written.right &&
                                    y >= c.written.top && y < c.written.bottom;
                const std::vector<std::uint8_t> want =
                    inside ? Expected(frame, x, y) : std::vector<std::uint8_t>(4, kUntouched);
                ASSERT_EQ(At(dest, stride, x, y), want) << "pixel " << x << ", " << y;
            }
    }
}

TEST(CanvasRgba, ARectangleOnItsOwnGoesToTheStartOfItsRowsClippedToTheFrame)
{
    // The clipped rectangle's top-left pixel at the start of the buffer, its rows a stride apart
    // that is wider than they are: the bytes between the rows and after the last stay as they were.
    const int width = 7, height = 5;
    CDibImage frame;
    MakePatternFrame(frame, width, height);
    struct Case {
        const char* name;
        DamageRect rect;
        DamageRect written;  // the clipped rectangle; empty when nothing may be written
    };
    const Case cases[] = {
        {"inside", {2, 1, 5, 4}, {2, 1, 5, 4}},
        {"one pixel", {6, 4, 7, 5}, {6, 4, 7, 5}},
        {"one column", {0, 0, 1, 5}, {0, 0, 1, 5}},
        {"one row", {0, 2, 7, 3}, {0, 2, 7, 3}},
        {"the whole picture", {0, 0, 7, 5}, {0, 0, 7, 5}},
        {"reaching past every side", {-3, -2, 12, 9}, {0, 0, 7, 5}},
        {"past the right and bottom", {4, 3, 40, 30}, {4, 3, 7, 5}},
        {"past the left and top", {-4, -1, 3, 2}, {0, 0, 3, 2}},
        {"wholly outside", {8, 0, 12, 5}, {0, 0, 0, 0}},
        {"wholly above", {0, -4, 7, 0}, {0, 0, 0, 0}},
        {"empty", {3, 3, 3, 4}, {0, 0, 0, 0}},
        {"inverted", {5, 4, 2, 1}, {0, 0, 0, 0}},
    };
    const int stride = 4 * width + 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * (height + 1), kUntouched);
        ConvertRectToCanvasRgba(frame, c.rect, dest.data(), stride);
        const int columns = c.written.right - c.written.left;
        const int rows = c.written.bottom - c.written.top;
        for (int y = 0; y <= height; ++y)
            for (int x = 0; 4 * x < stride; ++x) {
                const bool inside = x < columns && y < rows;
                const std::vector<std::uint8_t> want =
                    inside ? Expected(frame, c.written.left + x, c.written.top + y)
                           : std::vector<std::uint8_t>(4, kUntouched);
                ASSERT_EQ(At(dest, stride, x, y), want) << "byte group " << x << " of row " << y;
            }
    }
}

TEST(CanvasRgba, OddWidthsConvertEveryPixelOfEveryRow)
{
    // Odd widths leave padding at the end of each bottom-up row; a conversion that steps rows by
    // the width instead of the stride, or flips them wrongly, goes astray here.
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{1, 1}, Size{1, 4}, Size{3, 2}, Size{5, 3}, Size{333, 201}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        CDibImage frame;
        MakePatternFrame(frame, s.width, s.height);
        const int stride = 4 * s.width;
        std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * s.height, kUntouched);
        ConvertToCanvasRgba(frame, dest.data(), stride);
        int wrong = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                wrong += At(dest, stride, x, y) != Expected(frame, x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CanvasRgba, EveryStartAndLengthOfARowMatchesThePlainConversion)
{
    // The rows go sixteen or four pixels at a time with a tail of single pixels: every start
    // column and length around those groups, on a real frame, against the plain per-pixel
    // reference, into the whole picture's rows and on its own.
    const int width = 53, height = 3;
    ASSERT_EQ(StartAnimation(width, height, 9), 1);
    for (int i = 0; i < 60; ++i)
        StepAndDrawFrame();
    CDibImage frame;
    MakePatternFrame(frame, width, height);
    const int stride = 4 * width;
    const CDibImage* const sources[] = {&g_frameImage, &frame};
    for (const CDibImage* source : sources)
        for (int left = 0; left < 6; ++left)
            for (int length = 1; left + length <= width; ++length) {
                std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * height, kUntouched);
                ConvertToCanvasRgba(*source, DamageRect{left, 1, left + length, 2}, dest.data(), stride);
                std::vector<std::uint8_t> own(static_cast<std::size_t>(stride), kUntouched);
                ConvertRectToCanvasRgba(*source, DamageRect{left, 1, left + length, 2}, own.data(), stride);
                for (int x = 0; x < width; ++x) {
                    const bool inside = x >= left && x < left + length;
                    ASSERT_EQ(At(dest, stride, x, 1),
                              inside ? Expected(*source, x, 1) : std::vector<std::uint8_t>(4, kUntouched))
                        << "column " << x << " of " << left << " + " << length;
                    ASSERT_EQ(At(own, stride, x, 0),
                              x < length ? Expected(*source, left + x, 1) : std::vector<std::uint8_t>(4, kUntouched))
                        << "on its own, column " << x << " of " << left << " + " << length;
                }
            }
}

TEST(CanvasRgba, WritesNothingForAFrameItCannotRead)
{
    CDibImage empty;
    CDibImage mono;
    ASSERT_EQ(mono.Create(4, 4, 1), 1);
    for (const CDibImage* frame : {&empty, &mono}) {
        std::vector<std::uint8_t> dest(64, kUntouched);
        ConvertToCanvasRgba(*frame, DamageRect{0, 0, 4, 4}, dest.data(), 16);
        ConvertToCanvasRgba(*frame, dest.data(), 16);
        EXPECT_EQ(dest, std::vector<std::uint8_t>(64, kUntouched));
    }
}

// What the page does: the whole picture after the start, then each tick only the damage, each
// rectangle put onto what the canvas already holds by `put`. After every tick the canvas must
// equal a whole conversion.
template <typename Put>
void ExpectTheDamagePutKeepsTheCanvasEqualToTheFrame(int width, int height, unsigned seed, Put put)
{
    ASSERT_EQ(StartAnimation(width, height, seed), 1);
    const int stride = 4 * width;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(stride) * height, kUntouched);
    std::vector<std::uint8_t> whole(canvas.size());
    ConvertToCanvasRgba(g_frameImage, canvas.data(), stride);
    for (int tick = 1; tick <= 150; ++tick) {
        StepAndDrawFrame();
        const FrameDamage& damage = GetFrame().damage;
        for (int i = 0; i < damage.count; ++i)
            put(damage.rects[i], canvas, stride);
        ConvertToCanvasRgba(g_frameImage, whole.data(), stride);
        ASSERT_EQ(canvas, whole) << "after tick " << tick;
    }
}

TEST(CanvasRgba, TheDamageOfEachTickKeepsTheCanvasEqualToTheFrame)
{
    ExpectTheDamagePutKeepsTheCanvasEqualToTheFrame(
        173, 97, 5, [](const DamageRect& r, std::vector<std::uint8_t>& canvas, int stride) {
            ConvertToCanvasRgba(g_frameImage, r, canvas.data(), stride);
        });
}

TEST(CanvasRgba, EachDamagedRectangleOnItsOwnPutInPlaceKeepsTheCanvasEqualToTheFrame)
{
    // Each rectangle converted on its own into the start of one buffer, then copied to its place
    // on the canvas (as putImageData does).
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(4 * 211) * 131);
    ExpectTheDamagePutKeepsTheCanvasEqualToTheFrame(
        211, 131, 3, [&](const DamageRect& r, std::vector<std::uint8_t>& canvas, int stride) {
            const int rowBytes = 4 * (r.right - r.left);
            std::fill(buffer.begin(), buffer.end(), kUntouched);
            ConvertRectToCanvasRgba(g_frameImage, r, buffer.data(), rowBytes);
            for (int y = r.top; y < r.bottom; ++y)
                std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(y - r.top) * rowBytes, rowBytes,
                            canvas.begin() + static_cast<std::ptrdiff_t>(y) * stride + 4 * r.left);
        });
}

}  // namespace

namespace {

// Each picture pixel an s x s block: device pixel (X, Y) of a scaled rectangle, clipped to the
// scaled picture, written on its own, is picture pixel (X / s, Y / s), against the per-pixel
// reference, at scales 1 to 8, for rectangles that start and end inside blocks or reach past the
// picture, on an odd frame and one wider than the scaler's chunk of 256 pixels.
TEST(CanvasRgba, EveryScaledRectangleOnItsOwnMatchesThePerPixelReference)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{53, 7}, Size{300, 2}}) {
        CDibImage frame;
        MakePatternFrame(frame, size.width, size.height);
        for (int scale : {1, 2, 3, 4, 8}) {
            const int w = scale * size.width, h = scale * size.height;
            for (const DamageRect r : {DamageRect{0, 0, w, h}, DamageRect{1, 1, w - 1, h - 1},
                                       DamageRect{scale - 1, 0, 2 * scale + 1, h},
                                       DamageRect{-4, -4, w + 6, h + 3}, DamageRect{w - 1, h - 1, w, h},
                                       DamageRect{w, 0, w + 4, 4}}) {
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at scale " +
                             std::to_string(scale) + ", columns " + std::to_string(r.left) + " to " +
                             std::to_string(r.right) + ", rows " + std::to_string(r.top) + " to " +
                             std::to_string(r.bottom));
                const int stride = 4 * (w + 12);
                std::vector<std::uint8_t> got(static_cast<std::size_t>(stride) * (h + 8), kUntouched);
                std::vector<std::uint8_t> want(got);
                const int left = std::max(r.left, 0), top = std::max(r.top, 0);
                for (int y = top; y < std::min(r.bottom, h); ++y)
                    for (int x = left; x < std::min(r.right, w); ++x)
                        std::copy_n(Expected(frame, x / scale, y / scale).begin(), 4,
                                    want.begin() + static_cast<std::ptrdiff_t>(y - top) * stride + 4 * (x - left));
                ConvertScaledRectToCanvasRgba(frame, scale, r, got.data(), stride);
                ASSERT_TRUE(got == want);
            }
        }
    }
}

// What the page does at a scale: each damaged rectangle times the scale, clipped to a canvas whose
// last blocks are cut, converted on its own and put in its place, keeps the canvas equal to the
// whole scaled picture tick after tick.
TEST(CanvasRgba, TheScaledDamageOfEachTickKeepsTheCanvasEqualToTheScaledFrame)
{
    const int scale = 2, width = 2 * 97 - 1, height = 2 * 61 - 1;
    ASSERT_EQ(StartAnimation(97, 61, 4), 1);
    const int stride = 4 * width;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(stride) * height, kUntouched);
    std::vector<std::uint8_t> whole(canvas.size()), buffer(canvas.size());
    ConvertScaledRectToCanvasRgba(g_frameImage, scale, DamageRect{0, 0, width, height}, canvas.data(), stride);
    for (int tick = 1; tick <= 150; ++tick) {
        const FrameDamage& damage = StepAndDrawFrame().damage;
        for (int i = 0; i < damage.count; ++i) {
            const DamageRect& p = damage.rects[i];
            const DamageRect r = {scale * p.left, scale * p.top, std::min(scale * p.right, width),
                                  std::min(scale * p.bottom, height)};
            const int rowBytes = 4 * (r.right - r.left);
            ConvertScaledRectToCanvasRgba(g_frameImage, scale, r, buffer.data(), rowBytes);
            for (int y = r.top; y < r.bottom; ++y)
                std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(y - r.top) * rowBytes, rowBytes,
                            canvas.begin() + static_cast<std::ptrdiff_t>(y) * stride + 4 * r.left);
        }
        ConvertScaledRectToCanvasRgba(g_frameImage, scale, DamageRect{0, 0, width, height}, whole.data(), stride);
        ASSERT_TRUE(canvas == whole) << "after tick " << tick;
    }
}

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
