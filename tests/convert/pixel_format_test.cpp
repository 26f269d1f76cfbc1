#include "convert/pixel_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/picture_scale.h"
#include "frame_noise.h"
#include "image/block_mask.h"
#include "image/dib_image.h"
#include "spiral/animation.h"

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
        ConvertFrame(frame, format, dest.data(), stride);
        EXPECT_EQ(std::vector<std::uint8_t>(dest.begin(), dest.begin() + rowBytes), l.top);
        EXPECT_EQ(std::vector<std::uint8_t>(dest.begin() + stride, dest.begin() + stride + rowBytes),
                  l.bottom);
        for (int row = 0; row < 2; ++row)
            for (int i = rowBytes; i < stride; ++i)
                EXPECT_EQ(dest[row * stride + i], 0xAA) << "padding byte " << i << " of row " << row;
    }
}

TEST(PixelFormat, ThirtyTwoBitLayoutsAgreeOnAWholeFrame)
{
    // A real frame of odd width, so every row ends on a pixel whose word would reach past it.
    ASSERT_EQ(StartAnimation(201, 157, 77), 1);
    for (int i = 0; i < 40; ++i)
        StepAndDrawFrame();
    struct Masks {
        std::uint32_t red, green, blue;
    };
    for (const Masks m : {Masks{0xFF0000, 0x00FF00, 0x0000FF}, Masks{0x0000FF, 0x00FF00, 0xFF0000},
                          Masks{0xFF000000, 0x00FF0000, 0x0000FF00}}) {
        for (bool msbFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(m.red) + (msbFirst ? " MSB first" : " LSB first"));
            PixelFormat format;
            ASSERT_TRUE(MakePixelFormat(m.red, m.green, m.blue, 32, msbFirst, format));
            const int stride = 201 * 4;
            std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * 157);
            ConvertFrame(g_frameImage, format, dest.data(), stride);
            int wrong = 0;
            for (int y = 0; y < 157; ++y)
                for (int x = 0; x < 201; ++x) {
                    const std::uint8_t* bgr = g_frameImage.GetLinePtr(y) + 3 * x;
                    const auto place = [](std::uint8_t v, std::uint32_t mask) {
                        std::uint32_t low = mask & (~mask + 1);
                        return static_cast<std::uint32_t>(v) * low;
                    };
                    const std::uint32_t want =
                        place(bgr[2], m.red) | place(bgr[1], m.green) | place(bgr[0], m.blue);
                    const std::uint8_t* got = &dest[static_cast<std::size_t>(y) * stride + 4 * x];
                    std::uint32_t value = 0;
                    for (int i = 0; i < 4; ++i)
                        value |= static_cast<std::uint32_t>(got[i]) << (msbFirst ? 8 * (3 - i) : 8 * i);
                    wrong += value != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

struct Format {
    const char* name;
    std::uint32_t red, green, blue;
    int bitsPerPixel;
    bool msbFirst;
};

// Every path of the conversion: whole-byte words in the frame's order and in others, both byte
// orders, packed 24-bit, 16-bit, 8-bit and 10-bit channels.
const Format kFormats[] = {
    {"32 bits, BGR order, LSB first", 0xFF0000, 0x00FF00, 0x0000FF, 32, false},
    {"32 bits, BGR order, MSB first", 0xFF0000, 0x00FF00, 0x0000FF, 32, true},
    {"32 bits, red low, LSB first", 0x0000FF, 0x00FF00, 0xFF0000, 32, false},
    {"32 bits, top bytes, MSB first", 0xFF000000, 0x00FF0000, 0x0000FF00, 32, true},
    {"24 bits, LSB first", 0xFF0000, 0x00FF00, 0x0000FF, 24, false},
    {"24 bits, MSB first", 0xFF0000, 0x00FF00, 0x0000FF, 24, true},
    {"16 bits, 565, LSB first", 0xF800, 0x07E0, 0x001F, 16, false},
    {"16 bits, 565, MSB first", 0xF800, 0x07E0, 0x001F, 16, true},
    {"16 bits, 555", 0x7C00, 0x03E0, 0x001F, 16, false},
    {"8 bits, 332", 0xE0, 0x1C, 0x03, 8, false},
    {"8 bits, 332, MSB first", 0xE0, 0x1C, 0x03, 8, true},
    {"32 bits, 10 bits a channel", 0x3FF00000, 0x000FFC00, 0x000003FF, 32, false},
};

struct Rect {
    int left, top, right, bottom;
};

// Converts `rect` into a buffer full of 0xAA and checks it against the whole-frame conversion:
// the pixels inside the rectangle (clipped to the frame) as ConvertFrame has them, every other
// byte untouched. Returns the number of wrong bytes.
int WrongBytesOfRect(const CDibImage& frame, const PixelFormat& format, const Rect& rect)
{
    const int bytes = format.bitsPerPixel / 8;
    const int stride = frame.GetWidth() * bytes + 7;  // padding after each row
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(stride) * frame.GetHeight(), 0xAA);
    ConvertFrame(frame, format, whole.data(), stride);
    std::vector<std::uint8_t> part(whole.size(), 0xAA);
    ConvertRect(frame, format, rect.left, rect.top, rect.right, rect.bottom, part.data(), stride);
    int wrong = 0;
    for (int y = 0; y < frame.GetHeight(); ++y)
        for (int i = 0; i < stride; ++i) {
            const int x = i / bytes;
            const bool inside = i < frame.GetWidth() * bytes && x >= rect.left && x < rect.right &&
                                y >= rect.top && y < rect.bottom;
            const std::size_t at = static_cast<std::size_t>(y) * stride + i;
            wrong += part[at] != (inside ? whole[at] : 0xAA);
        }
    return wrong;
}

TEST(PixelFormat, ARectangleConvertsExactlyItsPixelsAsTheWholeFrameDoes)
{
    // Odd widths, so rows end inside a group of four pixels and the frame's rows are padded.
    CDibImage frame;
    ASSERT_EQ(frame.Create(37, 29, 24), 1);
    FillNoise(frame, 5);
    const int w = 37, h = 29;
    const Rect rects[] = {
        {0, 0, w, h},          // the whole frame
        {0, 0, 1, 1},          // each corner pixel
        {w - 1, 0, w, 1},
        {0, h - 1, 1, h},
        {w - 1, h - 1, w, h},
        {0, 0, w, 1},          // the first and last rows and columns
        {0, h - 1, w, h},
        {0, 0, 1, h},
        {w - 1, 0, w, h},
        {3, 5, 20, 6},         // odd sizes inside
        {1, 1, w - 1, h - 1},
        {5, 2, 12, 27},
        {-4, -3, 6, 5},        // across the edges: clipped
        {30, 20, w + 9, h + 4},
        {-100, -100, 1000, 1000},
        {10, 10, 10, 20},      // empty, inverted or outside: nothing
        {10, 10, 20, 10},
        {20, 20, 10, 10},
        {w, 0, w + 5, h},
        {0, h, w, h + 3},
        {-5, 0, 0, h},
    };
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        PixelFormat format;
        ASSERT_TRUE(MakePixelFormat(f.red, f.green, f.blue, f.bitsPerPixel, f.msbFirst, format));
        for (const Rect& r : rects)
            EXPECT_EQ(WrongBytesOfRect(frame, format, r), 0)
                << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
        // Every start column and width of a few pixels, for the groups of four and their tails.
        for (int left = 0; left < 9; ++left)
            for (int right = left + 1; right <= left + 11; ++right)
                ASSERT_EQ(WrongBytesOfRect(frame, format, {left, 7, right, 9}), 0)
                    << "columns " << left << " to " << right;
    }
}

TEST(PixelFormat, RectanglesThatTileTheFrameGiveTheWholeFrame)
{
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{13, 7}, Size{64, 33}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CDibImage frame;
        ASSERT_EQ(frame.Create(size.width, size.height, 24), 1);
        FillNoise(frame, static_cast<std::uint32_t>(size.width * 100 + size.height));
        for (const Format& f : kFormats) {
            SCOPED_TRACE(f.name);
            PixelFormat format;
            ASSERT_TRUE(MakePixelFormat(f.red, f.green, f.blue, f.bitsPerPixel, f.msbFirst, format));
            const int stride = size.width * (f.bitsPerPixel / 8) + 3;
            std::vector<std::uint8_t> whole(static_cast<std::size_t>(stride) * size.height, 0x55);
            std::vector<std::uint8_t> tiled = whole;
            ConvertFrame(frame, format, whole.data(), stride);
            // Tiles of 5x3, cut off at the right and bottom edges, in an order that is not the
            // rows'.
            for (int x = 0; x < size.width; x += 5)
                for (int y = (size.height - 1) / 3 * 3; y >= 0; y -= 3)
                    ConvertRect(frame, format, x, y, x + 5, y + 3, tiled.data(), stride);
            EXPECT_EQ(tiled, whole);
        }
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
        // And a refused format converts nothing.
        CDibImage frame;
        MakeFrame(frame);
        std::vector<std::uint8_t> dest(64, 0xAA);
        ConvertFrame(frame, format, dest.data(), 32);
        EXPECT_EQ(dest, std::vector<std::uint8_t>(64, 0xAA));
    }
}

}  // namespace

// The 32-bit layout in the frame's own byte order converts sixteen pixels at a time with wide
// loads that read a little past the pixels they convert. Against a plain per-pixel conversion,
// at every start and end column of rows of widths around those groups, in the frame's top row
// (the last in memory, so that a read past its end would leave the buffer when the width needs
// no padding) and in a row below.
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
            for (int left = 0; left < width; ++left) {
                for (int right = left + 1; right <= width; ++right) {
                    std::vector<std::uint8_t> dest(static_cast<std::size_t>(stride) * 3, 0xAA);
                    ConvertRect(frame, format, left, top, right, top + 1, dest.data(), stride);
                    int wrong = 0;
                    for (int y = 0; y < 3; ++y)
                        for (int x = 0; x < width; ++x) {
                            const std::uint8_t* bgr = frame.GetLinePtr(y) + 3 * x;
                            const bool inside = y == top && x >= left && x < right;
                            const std::uint8_t want[4] = {
                                inside ? bgr[0] : std::uint8_t{0xAA}, inside ? bgr[1] : std::uint8_t{0xAA},
                                inside ? bgr[2] : std::uint8_t{0xAA}, inside ? std::uint8_t{0} : std::uint8_t{0xAA}};
                            wrong += std::memcmp(&dest[static_cast<std::size_t>(y) * stride + 4 * x], want, 4) != 0;
                        }
                    ASSERT_EQ(wrong, 0) << "width " << width << " row " << top << " columns " << left
                                        << " to " << right;
                }
            }
        }
    }
}

// A row converted block by block: exactly the pixels of its set blocks within the columns asked
// for, as ConvertRect has them, and nothing else, in every layout, for random blocks and columns.
TEST(PixelFormat, ARowsBlocksConvertExactlyTheirPixels)
{
    CDibImage frame;
    ASSERT_EQ(frame.Create(2100, 3, 24), 1);  // three words of blocks, the last one partly used
    FillNoise(frame, 11);
    std::uint32_t state = 3;
    const auto next = [&state]() { return state = state * 1664525u + 1013904223u; };
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        PixelFormat format;
        ASSERT_TRUE(MakePixelFormat(f.red, f.green, f.blue, f.bitsPerPixel, f.msbFirst, format));
        const int bytes = f.bitsPerPixel / 8;
        const int stride = 2100 * bytes + 5;
        for (int trial = 0; trial < 40; ++trial) {
            std::uint64_t blocks[3];
            for (std::uint64_t& w : blocks)  // runs of set and clear blocks, sometimes whole words
                w = trial % 5 == 0 ? ~0ull : (static_cast<std::uint64_t>(next()) << 32 | next()) &
                                                 (static_cast<std::uint64_t>(next()) << 32 | next());
            const int y = static_cast<int>(next() % 3);
            int left = static_cast<int>(next() % 2300) - 100, right = static_cast<int>(next() % 2300) - 100;
            if (trial % 4 == 0) {
                left = -5;
                right = 2200;
            }
            std::vector<std::uint8_t> got(static_cast<std::size_t>(stride) * 3, 0xAA);
            std::vector<std::uint8_t> want(got);
            ConvertRowBlocks(frame, format, y, left, right, blocks, 3, got.data(), stride);
            for (int x = 0; x < 2100; ++x)
                if (x >= left && x < right && ((blocks[x >> 10] >> ((x >> 4) & 63)) & 1))
                    ConvertRect(frame, format, x, y, x + 1, y + 1, want.data(), stride);
            ASSERT_TRUE(got == want) << "trial " << trial << " row " << y << " columns " << left << " to " << right;
        }
        // Nothing for a row outside the frame or no words.
        std::vector<std::uint8_t> untouched(static_cast<std::size_t>(stride) * 3, 0xAA), got(untouched);
        const std::uint64_t all[3] = {~0ull, ~0ull, ~0ull};
        ConvertRowBlocks(frame, format, -1, 0, 2100, all, 3, got.data(), stride);
        ConvertRowBlocks(frame, format, 3, 0, 2100, all, 3, got.data(), stride);
        ConvertRowBlocks(frame, format, 1, 0, 2100, all, 0, got.data(), stride);
        EXPECT_TRUE(got == untouched);
    }
}

namespace {

// The 32-bit pixel of the usual layout as its four bytes in memory, on this little-endian host.
void PlainFrameOrderPixel(const std::uint8_t* bgr, std::uint8_t* out)
{
    out[0] = bgr[0];
    out[1] = bgr[1];
    out[2] = bgr[2];
    out[3] = 0;
}

// Puts the fastest path back when a test that forced one ends, however it ends.
struct PathRestorer {
    ~PathRestorer() { UseFrameOrderPath(FrameOrderPath::Fastest); }
};

}  // namespace

// Each way of converting the usual layout (plain words, SSE2, SSSE3 where this processor has it),
// forced in turn, against a per-pixel reference: every start and length of a row at odd widths
// and widths around the groups of sixteen, in the frame's top row (the last in memory, so that a
// read past it leaves the buffer) and in the row below; and rows converted block by block.
TEST(PixelFormat, EveryFrameOrderPathMatchesAPerPixelReference)
{
    PathRestorer restore;
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format));
    struct Path {
        const char* name;
        FrameOrderPath path;
    };
    const Path paths[] = {{"plain", FrameOrderPath::Plain},
                          {"SSE2", FrameOrderPath::Sse2},
                          {"SSSE3", FrameOrderPath::Ssse3},
                          {"fastest", FrameOrderPath::Fastest}};
    int tried = 0;
    for (const Path& path : paths) {
        if (!UseFrameOrderPath(path.path))
            continue;  // not in this build or on this processor
        ++tried;
        SCOPED_TRACE(path.name);
        for (int width : {1, 3, 15, 16, 17, 18, 31, 33, 34, 35, 47, 49, 63, 65, 67, 97}) {
            CDibImage frame;
            ASSERT_EQ(frame.Create(width, 2, 24), 1);
            FillNoise(frame, static_cast<std::uint32_t>(width) * 7 + 1);
            const int stride = 4 * width + 4;  // a padding word after each row stays as it was
            std::vector<std::uint8_t> got(static_cast<std::size_t>(stride) * 2);
            std::vector<std::uint8_t> want(got.size());
            for (int y : {0, 1})
                for (int left = 0; left < width; ++left)
                    for (int right = left + 1; right <= width; ++right) {
                        std::fill(got.begin(), got.end(), 0xAA);
                        std::fill(want.begin(), want.end(), 0xAA);
                        for (int x = left; x < right; ++x)
                            PlainFrameOrderPixel(frame.GetLinePtr(y) + 3 * x,
                                                 &want[static_cast<std::size_t>(y) * stride + 4 * x]);
                        ConvertRect(frame, format, left, y, right, y + 1, got.data(), stride);
                        ASSERT_TRUE(got == want) << "width " << width << " row " << y
                                                 << " columns " << left << " to " << right;
                    }
        }
        // Blocks: every pattern of the first 8 blocks of a row of 8 blocks and a bit (so the
        // last block is cut short), within columns that cut into the end blocks.
        const int width = 8 * 16 + 5;
        CDibImage frame;
        ASSERT_EQ(frame.Create(width, 2, 24), 1);
        FillNoise(frame, 99);
        const int stride = 4 * width;
        for (std::uint64_t pattern = 0; pattern < 512; ++pattern)
            for (const int left : {0, 5, 16, 40})
                for (const int right : {width, width - 3, 100, 48}) {
                    std::vector<std::uint8_t> got(static_cast<std::size_t>(stride) * 2, 0xAA);
                    std::vector<std::uint8_t> want(got);
                    for (int x = left; x < right; ++x)
                        if ((pattern >> (x >> 4)) & 1)
                            PlainFrameOrderPixel(frame.GetLinePtr(0) + 3 * x, &want[4 * x]);
                    ConvertRowBlocks(frame, format, 0, left, right, &pattern, 1, got.data(), stride);
                    ASSERT_TRUE(got == want) << "blocks " << pattern << " columns " << left
                                             << " to " << right;
                }
    }
    EXPECT_GE(tried, 2);  // the plain path and the fastest at least
}

namespace {

// The plain reference of a scaled conversion: the whole frame converted unscaled (ConvertFrame,
// tested above), and device pixel (X, Y) of the rectangle, clipped to the scaled picture, taken
// from picture pixel (X / scale, Y / scale), into a picture of the rectangle's own at `want`.
void ScaledReference(const CDibImage& frame, const PixelFormat& format, int scale, Rect r,
                     std::vector<std::uint8_t>& want, int stride)
{
    const int bytes = format.bitsPerPixel / 8;
    const int pictureStride = bytes * frame.GetWidth();
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(pictureStride) * frame.GetHeight());
    ConvertFrame(frame, format, picture.data(), pictureStride);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, scale * frame.GetWidth());
    r.bottom = std::min(r.bottom, scale * frame.GetHeight());
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            std::memcpy(&want[static_cast<std::size_t>(y - r.top) * stride + bytes * (x - r.left)],
                        &picture[static_cast<std::size_t>(y / scale) * pictureStride + bytes * (x / scale)],
                        bytes);
}

}  // namespace

// Each picture pixel an s x s block: every layout, each way of converting the usual one, scales
// 1 to 8, rectangles that start and end inside blocks, reach past the scaled picture (clipped)
// or hold nothing, on a frame of odd size and on one wider than the scaler's chunk of 256
// pixels, against the per-pixel reference; the bytes around the rectangle stay as they were.
TEST(PixelFormat, EveryScaledRectangleMatchesAPerPixelReference)
{
    PathRestorer restore;
    struct Path {
        const char* name;
        FrameOrderPath path;
    };
    const Path paths[] = {{"plain", FrameOrderPath::Plain},
                          {"SSE2", FrameOrderPath::Sse2},
                          {"SSSE3", FrameOrderPath::Ssse3},
                          {"fastest", FrameOrderPath::Fastest}};
    struct Size {
        int width, height;
    };
    int tried = 0;
    for (const Path& path : paths) {
        if (!UseFrameOrderPath(path.path))
            continue;
        ++tried;
        SCOPED_TRACE(path.name);
        for (const Size size : {Size{37, 11}, Size{601, 3}}) {
            CDibImage frame;
            ASSERT_EQ(frame.Create(size.width, size.height, 24), 1);
            FillNoise(frame, static_cast<std::uint32_t>(size.width));
            for (const Format& f : kFormats) {
                SCOPED_TRACE(f.name);
                PixelFormat format;
                ASSERT_TRUE(MakePixelFormat(f.red, f.green, f.blue, f.bitsPerPixel, f.msbFirst, format));
                const int bytes = f.bitsPerPixel / 8;
                for (int scale : {1, 2, 3, 5, 8}) {
                    const int w = scale * size.width, h = scale * size.height;
                    const Rect rects[] = {{0, 0, w, h},           {0, 0, w - 1, h - 1},
                                          {1, 1, 2, 2},           {scale - 1, 1, w - scale + 1, h},
                                          {-7, -3, w + 9, h + 4}, {w / 3, h / 2, w / 3 + 2 * scale + 1, h},
                                          {w - 1, h - 1, w, h},   {5, 5, 5, 9},
                                          {w, 0, w + 5, h}};
                    for (const Rect& r : rects) {
                        const int stride = bytes * (w + 20) + 3;
                        std::vector<std::uint8_t> got(static_cast<std::size_t>(stride) * (h + 8), 0xAA);
                        std::vector<std::uint8_t> want(got);
                        ScaledReference(frame, format, scale, r, want, stride);
                        ConvertScaledRect(frame, format, scale,
                                          DamageRect{r.left, r.top, r.right, r.bottom}, got.data(), stride);
                        ASSERT_TRUE(got == want) << size.width << "x" << size.height << " at scale " << scale
                                                 << ", columns " << r.left << " to " << r.right
                                                 << ", rows " << r.top << " to " << r.bottom;
                    }
                }
            }
        }
    }
    EXPECT_GE(tried, 2);
}

// The core's own damage, tick after tick, converted at a scale block by block into a device
// image (one exactly the scaled picture, one a pixel short on each side, so that the last
// blocks are cut): after every tick the image equals the whole scaled picture, through a resize.
TEST(PixelFormat, TheScaledChangedBlocksOfEachTickKeepTheImageEqualToTheScaledFrame)
{
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format));
    for (int scale : {2, 3}) {
        for (int cut : {0, 1}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + (cut ? ", last blocks cut" : ""));
            int pw = 161, ph = 97;
            ASSERT_EQ(StartAnimation(pw, ph, 8), 1);
            std::vector<std::uint8_t> image, whole;
            int w = 0, h = 0, stride = 0;
            for (int tick = 0; tick <= 150; ++tick) {
                if (tick == 90) {
                    pw = 133;
                    ph = 120;
                    ASSERT_EQ(ResizeAnimation(pw, ph), 1);
                }
                const Frame& frame = tick == 0 || tick == 90 ? GetFrame() : StepAndDrawFrame();
                if (frame.whole) {
                    w = scale * pw - cut;
                    h = scale * ph - cut;
                    stride = 4 * w;
                    image.assign(static_cast<std::size_t>(stride) * h, 0xAA);
                    ConvertScaledRect(*frame.picture, format, scale, DamageRect{0, 0, w, h}, image.data(), stride);
                    continue;
                }
                ASSERT_TRUE(ConvertChangedBlocksScaled(*frame.picture, format, scale, frame.damage,
                                                       image.data(), stride, w, h));
                whole.assign(image.size(), 0x55);
                ConvertScaledRect(*frame.picture, format, scale, DamageRect{0, 0, w, h}, whole.data(), stride);
                ASSERT_TRUE(image == whole) << "after tick " << tick;
            }
        }
    }
    // Without row blocks it writes nothing and says so.
    CDibImage frame;
    ASSERT_EQ(frame.Create(20, 10, 24), 1);
    FrameDamage damage;
    damage.count = 1;
    damage.rects[0] = {0, 0, 20, 10};
    std::vector<std::uint8_t> image(4 * 40 * 20, 0xAA), untouched(image);
    EXPECT_FALSE(ConvertChangedBlocksScaled(frame, format, 2, damage, image.data(), 160, 40, 20));
    EXPECT_TRUE(image == untouched);
}

// Row blocks need both frames' masks: a pixel may differ where either frame wrote. Damage that
// names only this frame's mask has no row blocks, so the changed-blocks conversions refuse it
// (writing nothing) and the caller converts the rectangles whole; before the mend they took the
// one mask as enough, converted nothing and reported success, leaving stale pixels on screen.
TEST(PixelFormat, DamageWithOnlyOneMaskHasNoRowBlocks)
{
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format));
    CDibImage frame;
    ASSERT_EQ(frame.Create(20, 10, 24), 1);
    CBlockMask now;
    now.SetExtent(20, 10);
    now.Mark(3, 0, 19);
    FrameDamage damage;
    damage.count = 1;
    damage.rects[0] = {0, 0, 20, 10};
    damage.now = &now;
    EXPECT_FALSE(damage.HasRowBlocks());
    std::vector<std::uint8_t> image(4 * 20 * 10, 0xAA), untouched(image);
    EXPECT_FALSE(ConvertChangedBlocks(frame, format, damage, image.data(), 80));
    EXPECT_FALSE(ConvertChangedBlocksScaled(frame, format, 2, damage, image.data(), 160, 40, 20));
    EXPECT_TRUE(image == untouched);
    damage.before = &now;
    EXPECT_TRUE(damage.HasRowBlocks());
}

// The device image's one entry point for an area, at every scale relative to the device's own
// origin: each device pixel of the rectangle (clipped to the device) shows picture pixel
// (X / scale, Y / scale) as ConvertRect converts it; nothing else is written.
TEST(PixelFormat, ADeviceAreaAtEveryScaleGoesWhereItsPixelsBelong)
{
    PixelFormat format;
    ASSERT_TRUE(MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 32, false, format));
    CDibImage frame;
    ASSERT_EQ(frame.Create(23, 17, 24), 1);
    FillNoise(frame, 5);
    std::vector<std::uint8_t> converted(4 * 23 * 17);
    ConvertFrame(frame, format, converted.data(), 4 * 23);
    const DamageRect rects[] = {{0, 0, 1000, 1000}, {3, 5, 40, 29}, {-4, -2, 7, 9}, {30, 30, 30, 40}};
    for (int scale = 1; scale <= MAX_PICTURE_SCALE; ++scale) {
        const int w = 23 * scale - (scale > 1 ? 1 : 0), h = 17 * scale - (scale > 2 ? 2 : 0);
        const int stride = 4 * w + 12;
        for (const DamageRect& rect : rects) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", rect " + std::to_string(rect.left) + "," +
                         std::to_string(rect.top));
            std::vector<std::uint8_t> device(static_cast<std::size_t>(stride) * h, 0xAA);
            ConvertDeviceArea(frame, format, scale, rect, device.data(), stride, w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                    const std::uint8_t* got = &device[static_cast<std::size_t>(y) * stride + 4 * x];
                    const std::uint8_t* want = &converted[(static_cast<std::size_t>(y / scale) * 23 + x / scale) * 4];
                    if (inside)
                        ASSERT_EQ(std::memcmp(got, want, 4), 0) << "device pixel " << x << "," << y;
                    else
                        ASSERT_TRUE(got[0] == 0xAA && got[1] == 0xAA && got[2] == 0xAA && got[3] == 0xAA)
                            << "device pixel " << x << "," << y << " written outside the area";
                }
        }
    }
}
