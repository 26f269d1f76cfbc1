#include "convert/pixel_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame_noise.h"
#include "image/dib_image.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// A 3x2 frame: top row pale yellow, red, black; bottom row white, green, blue. Written through
// GetLinePtr, so the frame's bottom-up storage is the core's own.
void MakeFrame(CDibImage& frame)
{
    const Rgb pixels[2][3] = {{{240, 240, 80}, {255, 0, 0}, {0, 0, 0}},
                              {{255, 255, 255}, {0, 255, 0}, {0, 0, 255}}};
    ASSERT_EQ(frame.Create(3, 2, 24), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = frame.GetLinePtr(y) + 3 * x;
            p[0] = pixels[y][x].b;
            p[1] = pixels[y][x].g;
            p[2] = pixels[y][x].r;
        }
}

struct Layout {
    const char* name;
    std::uint32_t red, green, blue;
    int bitsPerPixel;
    bool msbFirst;
    // The two rows of the frame above as the server's bytes.
    std::vector<std::uint8_t> top, bottom;
};

// Row y of `frame` as the row renderer hands it over: blue, green, red from the row's pixel 0,
// readable 16 bytes past the picture's width.
std::vector<std::uint8_t> RowBuffer(const CDibImage& frame, int y)
{
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(frame.GetWidth()) + 16, 0x77);
    std::memcpy(bgr.data(), frame.GetLinePtr(y), 3 * static_cast<std::size_t>(frame.GetWidth()));
    return bgr;
}

// Every row of the frame written whole through a CPixelFormatTarget at scale 1.
void WriteFrame(const CDibImage& frame, const PixelFormat& format, std::uint8_t* dest, int stride)
{
    CPixelFormatTarget target;
    target.Bind(format, dest, stride, frame.GetWidth(), frame.GetHeight(), 1);
    for (int y = 0; y < frame.GetHeight(); ++y)
        target.WriteRow(y, RowBuffer(frame, y).data(), 0, frame.GetWidth());
    target.EndRows();
}

TEST(PixelFormat, ConvertsTheFrameIntoEachLayout)
{
    const Layout layouts[] = {
        {"depth 24 in 32 bits, LSB first", 0xFF0000, 0x00FF00, 0x0000FF, 32, false,
         {80, 240, 240, 0, 0, 0, 255, 0, 0, 0, 0, 0},
         {255, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}},
        {"depth 24 in 32 bits, MSB first", 0xFF0000, 0x00FF00, 0x0000FF, 32, true,
         {0, 240, 240, 80, 0, 255, 0, 0, 0, 0, 0, 0},
         {0, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255}},
        {"depth 24 in 32 bits, red in the low byte", 0x0000FF, 0x00FF00, 0xFF0000, 32, false,
         {240, 240, 80, 0, 255, 0, 0, 0, 0, 0, 0, 0},
         {255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0}},
        {"depth 24 packed in 24 bits, LSB first", 0xFF0000, 0x00FF00, 0x0000FF, 24, false,
         {80, 240, 240, 0, 0, 255, 0, 0, 0},
         {255, 255, 255, 0, 255, 0, 255, 0, 0}},
        {"depth 24 packed in 24 bits, MSB first", 0xFF0000, 0x00FF00, 0x0000FF, 24, true,
         {240, 240, 80, 255, 0, 0, 0, 0, 0},
         {255, 255, 255, 0, 255, 0, 0, 0, 255}},
        // 565: pale yellow is 29, 59, 10 = 0xEF6A; red 0xF800, white 0xFFFF, green 0x07E0, blue 0x001F.
        {"depth 16, 565, LSB first", 0xF800, 0x07E0, 0x001F, 16, false,
         {0x6A, 0xEF, 0x00, 0xF8, 0x00, 0x00},
         {0xFF, 0xFF, 0xE0, 0x07, 0x1F, 0x00}},
        {"depth 16, 565, MSB first", 0xF800, 0x07E0, 0x001F, 16, true,
         {0xEF, 0x6A, 0xF8, 0x00, 0x00, 0x00},
         {0xFF, 0xFF, 0x07, 0xE0, 0x00, 0x1F}},
        // 555 in 16 bits: the top bit stays clear. Pale yellow 29, 29, 10 = 0x77AA.
        {"depth 15, 555", 0x7C00, 0x03E0, 0x001F, 16, false,
         {0xAA, 0x77, 0x00, 0x7C, 0x00, 0x00},
         {0xFF, 0x7F, 0xE0, 0x03, 0x1F, 0x00}},
        // 332 in 8 bits: pale yellow is 7, 7, 1 (80 of 255 is nearest to 1 of 3).
        {"depth 8, 332", 0xE0, 0x1C, 0x03, 8, false, {0xFD, 0xE0, 0x00}, {0xFF, 0x1C, 0x03}},
    };
    CDibImage frame;
    MakeFrame(frame);
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        PixelFormat format;
        ASSERT_TRUE(MakePixelFormat(l.red, l.green, l.blue, l.bitsPerPixel, l.msbFirst, format));
        // Rows with padding after the pixels: the padding must stay as it was.
        const int rowBytes = static_cast<int>(l.top.size());
        const int stride = rowBytes + 5;
        std::vector<std::uint8_t> dest(2 * stride, 0xAA);
        WriteFrame(frame, format, dest.data(), stride);
        EXPECT_EQ(std::vector<std::uint8_t>(dest.begin(), dest.begin() + rowBytes), l.top);
        EXPECT_EQ(std::vector<std::uint8_t>(dest.begin() + stride, dest.begin() + stride + rowBytes),
                  l.bottom);
        for (int row = 0; row < 2; ++row)
            for (int i = rowBytes; i < stride; ++i)
                EXPECT_EQ(dest[row * stride + i], 0xAA) << "padding byte " << i << " of row " << row;
    }
}

TEST(PixelFormat, NarrowChannelsTakeTheNearestLevel)
{
    // Every byte value maps to the level of a 5-, 6- or 3-bit channel closest to it.
    struct Channel {
        std::uint32_t mask;
        int shift, levels;
    };
    for (const Channel c : {Channel{0x001F, 0, 32}, Channel{0x07E0, 5, 64}, Channel{0x0007, 0, 8}}) {
        SCOPED_TRACE(c.mask);
        PixelFormat format;
        // The mask under test as blue, the others somewhere out of its way.
        const std::uint32_t others = c.mask == 0x07E0 ? 0x001F : 0x07E0;
        ASSERT_TRUE(MakePixelFormat(0xF800, others, c.mask, 16, false, format));
        for (int byte = 0; byte < 256; ++byte) {
            const int level = static_cast<int>(format.blue[byte] >> c.shift);
            ASSERT_LT(level, c.levels);
            const double step = 255.0 / (c.levels - 1);
            EXPECT_LE(std::fabs(level * step - byte), step / 2 + 1e-9) << "byte " << byte;
        }
        EXPECT_EQ(format.blue[0], 0u);
        EXPECT_EQ(format.blue[255], c.mask);
    }
}

TEST(PixelFormat, WideChannelsSpanTheirWholeRange)
{
    // A depth-30 visual: 10 bits per channel.
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0x3FF00000, 0x000FFC00, 0x000003FF, 32, false, format));
    EXPECT_EQ(format.red[255], 0x3FF00000u);
    EXPECT_EQ(format.green[255], 0x000FFC00u);
    EXPECT_EQ(format.blue[255], 0x000003FFu);
    EXPECT_EQ(format.red[0] | format.green[0] | format.blue[0], 0u);
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_GT(format.blue[byte], format.blue[byte - 1]) << "byte " << byte;
}

TEST(PixelFormat, RefusesLayoutsItCannotWrite)
{
    struct Bad {
        const char* name;
        std::uint32_t red, green, blue;
        int bitsPerPixel;
    };
    const Bad cases[] = {
        {"no masks (not TrueColor)", 0, 0, 0, 32},
        {"one mask missing", 0xFF0000, 0x00FF00, 0, 32},
        {"overlapping masks", 0xFF0000, 0x01FF00, 0x0000FF, 32},
        {"a mask in two pieces", 0xF0F000, 0x000F00, 0x0000FF, 32},
        {"masks beyond the pixel", 0xFF0000, 0x00FF00, 0x0000FF, 16},
        {"a 17-bit channel", 0x1FFFF, 0xE0000, 0x700000, 32},
        {"12 bits per pixel", 0xF00, 0x0F0, 0x00F, 12},
        {"4 bits per pixel", 0x8, 0x4, 0x3, 4},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormat format;
        EXPECT_FALSE(MakePixelFormat(c.red, c.green, c.blue, c.bitsPerPixel, false, format));
        // And a target of a refused format writes nothing.
        CDibImage frame;
        MakeFrame(frame);
        std::vector<std::uint8_t> dest(64, 0xAA);
        WriteFrame(frame, format, dest.data(), 32);
        EXPECT_EQ(dest, std::vector<std::uint8_t>(64, 0xAA));
    }
}

}  // namespace

// The 32-bit layout in the frame's own byte order converts sixteen pixels at a time with wide
// loads that read a little past the pixels they convert (the row buffer is readable 16 bytes past
// the picture). Against a plain per-pixel conversion, at every start and end column of rows of
// widths around those groups; nothing outside the run is written.
TEST(PixelFormat, FrameOrderWordsMatchAPlainConversionAtEveryStartAndEnd)
{
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format));
    for (int width : {1, 4, 15, 16, 17, 18, 19, 20, 33, 34, 35, 36, 52, 64, 67}) {
        CDibImage frame;
        ASSERT_EQ(frame.Create(width, 3, 24), 1);
        FillNoise(frame, static_cast<std::uint32_t>(width));
        const int stride = 4 * width;
        for (int top : {0, 1}) {
            const std::vector<std::uint8_t> bgr = RowBuffer(frame, top);
            for (int left = 0; left < width; ++left) {
                for (int right = left + 1; right <= width; ++right) {
                    std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * 3, 0xAA);
                    CPixelFormatTarget target;
                    target.Bind(format, dest.data(), stride, width, 3, 1);
                    target.WriteRow(top, bgr.data(), left, right);
                    target.EndRows();
                    int wrong = 0;
                    for (int y = 0; y < 3; ++y)
                        for (int x = 0; x < width; ++x) {
                            const std::uint8_t* p = frame.GetLinePtr(y) + 3 * x;
                            const bool inside = y == top && x >= left && x < right;
                            const std::uint8_t want[4] = {
                                inside ? p[0] : std::uint8_t{0xAA}, inside ? p[1] : std::uint8_t{0xAA},
                                inside ? p[2] : std::uint8_t{0xAA}, inside ? std::uint8_t{0} : std::uint8_t{0xAA}};
                            wrong += std::memcmp(&dest[static_cast<std::size_t>(y) * stride + 4 * x], want, 4) != 0;
                        }
                    ASSERT_EQ(wrong, 0) << "width " << width << " row " << top << " columns " << left
                                        << " to " << right;
                }
            }
        }
    }
}
