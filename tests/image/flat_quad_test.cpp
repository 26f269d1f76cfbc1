// The one-colour fast paths (CDibImage::AddFlatQuad, the row renderer's CFlatQuadBatch and the
// wide saturating add) against the general AddGouraudQuad and a plain per-pixel add.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/flat_quad_batch.h"
#include "image/picture_extent.h"
#include "image/saturating_add.h"

namespace {

// Pixel bytes at random (padding left zero), so that saturation and every row end show.
void FillRandom(CDibImage& image, std::mt19937& random)
{
    for (int y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* row = image.GetLinePtr(y);
        for (int i = 0; i < 3 * image.GetWidth(); ++i)
            row[i] = static_cast<std::uint8_t>(random() % 2 ? random() % 256 : 250 + random() % 6);
    }
}

void CopyPixels(const CDibImage& from, CDibImage& to)
{
    ASSERT_EQ(to.Create(from.GetWidth(), from.GetHeight(), 24), 1);
    std::memcpy(to.GetBits(), from.GetBits(), static_cast<std::size_t>(from.GetStride()) * from.GetHeight());
}

bool SameBytes(const CDibImage& a, const CDibImage& b)
{
    return a.GetStride() == b.GetStride() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetBits(), b.GetBits(), static_cast<std::size_t>(a.GetStride()) * a.GetHeight()) == 0;
}

// A coordinate of one of several kinds: near the image, across it, far outside, huge, extreme.
std::int32_t Coordinate(std::mt19937& random, int size, int kind)
{
    const std::int32_t r = static_cast<std::int32_t>(random() >> 1);
    switch (kind) {
    case 0: return r % (size + 8) - 4;
    case 1: return r % (3 * size + 60) - size - 30;
    case 2: return r % 200001 - 100000;
    case 3: return static_cast<std::int32_t>(static_cast<std::int64_t>(random()) - 2147483648ll);
    default: {
        const std::int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -INT32_MAX, -(1 << 29) - 1, -32768,
                                         32767, 32768, (1 << 29) + 1, INT32_MAX - 1, INT32_MAX};
        return random() % 3 == 0 ? extremes[random() % 10] : r % (size + 2) - 1;
    }
    }
}

struct Quad {
    std::int32_t x[4], y[4];
    COLORREF color;
};

Quad RandomQuad(std::mt19937& random, int width, int height)
{
    Quad q;
    const int kind = static_cast<int>(random() % 5);
    for (int i = 0; i < 4; ++i) {
        q.x[i] = Coordinate(random, width, kind);
        q.y[i] = Coordinate(random, height, kind);
    }
    switch (random() % 4) {
    case 0: break;                                             // any quadrilateral
    case 1: q.x[3] = q.x[2]; q.y[3] = q.y[2]; break;           // a triangle, as the animation draws
    case 2: q.x[3] = q.x[2]; q.y[3] = q.y[2]; q.y[1] = q.y[0]; break;  // with a flat side
    default: q.x[3] = q.x[2]; q.y[3] = q.y[2]; q.y[2] = q.y[3] = q.y[random() % 2]; break;
    }
    q.color = static_cast<COLORREF>(random()) & (random() % 2 ? 0xFFFFFFFFu : 0x00F0F0F0u);
    return q;
}

void AddGeneral(CDibImage& image, const Quad& q)
{
    image.AddGouraudQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3],
                         q.color, q.color, q.color, q.color);
}

const int kSizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {5, 3}, {6, 4}, {17, 11}, {64, 48}, {101, 37}};

}  // namespace

TEST(AddFlatQuad, GivesTheGeneralQuadsPixelsForRandomOneColourQuads)
{
    std::mt19937 random(12345);
    for (const auto& size : kSizes) {
        for (int trial = 0; trial < 400; ++trial) {
            CDibImage general, flat;
            ASSERT_EQ(general.Create(size[0], size[1], 24), 1);
            FillRandom(general, random);
            CopyPixels(general, flat);
            const Quad q = RandomQuad(random, size[0], size[1]);
            AddGeneral(general, q);
            flat.AddFlatQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.color);
            ASSERT_TRUE(SameBytes(general, flat))
                << size[0] << "x" << size[1] << " trial " << trial << ": (" << q.x[0] << "," << q.y[0]
                << ") (" << q.x[1] << "," << q.y[1] << ") (" << q.x[2] << "," << q.y[2] << ") ("
                << q.x[3] << "," << q.y[3] << ") colour " << q.color;
        }
    }
}

TEST(AddFlatQuad, KnownShapesAndImagesThatDrawNothing)
{
    struct Case { int x[4], y[4]; };
    const Case cases[] = {
        {{1, 5, 0, 0}, {0, 2, 4, 4}},      // a triangle with its third corner twice
        {{0, 4, 0, 0}, {0, 3, 3, 3}},      // the edge order decides the sloping edge's pixels
        {{4, 0, 0, 0}, {3, 0, 3, 3}},
        {{0, 4, 4, 0}, {0, 4, 0, 4}},      // self-intersecting
        {{1, 4, 2, 2}, {1, 1, 1, 1}},      // all corners on one row
        {{-3, 2, 2, -3}, {-2, -2, 2, 2}},  // partly outside
        {{5, 7, 7, 5}, {0, 0, 2, 2}},      // wholly outside on the right
    };
    for (const Case& c : cases) {
        CDibImage general, flat;
        ASSERT_EQ(general.Create(7, 6, 24), 1);
        ASSERT_EQ(flat.Create(7, 6, 24), 1);
        for (int twice = 0; twice < 2; ++twice) {  // the second time saturates
            general.AddGouraudQuad(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3],
                                   0x0064C8, 0x0064C8, 0x0064C8, 0x0064C8);
            flat.AddFlatQuad(c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], 0x0064C8);
            EXPECT_TRUE(SameBytes(general, flat)) << c.x[0] << "," << c.y[0] << " " << c.x[1] << "," << c.y[1];
        }
    }
    CDibImage empty, mono;
    empty.AddFlatQuad(0, 0, 5, 0, 5, 5, 0, 5, 0xFFFFFF);
    EXPECT_EQ(empty.GetBits(), nullptr);
    ASSERT_EQ(mono.Create(8, 8, 1), 1);
    mono.AddFlatQuad(0, 0, 5, 0, 5, 5, 0, 5, 0xFFFFFF);
    for (int i = 0; i < mono.GetHeight() * mono.GetStride(); ++i)
        ASSERT_EQ(mono.GetBits()[i], 0);
}

// The one-colour span (the wide add) at every length and start in rows shorter and longer than
// one 16-byte word, against a plain per-pixel add.
TEST(AddGradientSpan, OneColourSpansMatchAPlainAddAtEveryLengthAndStart)
{
    std::mt19937 random(7);
    for (int width : {1, 2, 5, 6, 7, 16, 21, 70}) {
        for (int left = -2; left < width + 1; ++left) {
            for (int right = left; right < width + 20 && right < left + 40; ++right) {
                CDibImage image;
                ASSERT_EQ(image.Create(width, 1, 24), 1);
                FillRandom(image, random);
                std::vector<std::uint8_t> expected(image.GetBits(), image.GetBits() + image.GetStride());
                const int rgb[3] = {static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                    static_cast<int>(random() % 256)};
                for (int x = left < 0 ? 0 : left; x <= right && x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const int sum = expected[3 * x + c] + rgb[2 - c];
                        expected[3 * x + c] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
                    }
                image.AddGradientSpan(left, right, 0, rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2]);
                ASSERT_EQ(std::vector<std::uint8_t>(image.GetBits(), image.GetBits() + image.GetStride()), expected)
                    << "width " << width << " columns " << left << ".." << right;
            }
        }
    }
}

// The batch's span add by aligned words: at every start, length and alignment of the row in
// memory, against a plain per-pixel add; nothing outside the span changes, within the row or
// beyond it (the row sits in a larger buffer).
TEST(AddConstantInRowWords, MatchesAPlainAddAtEveryStartLengthAndAlignment)
{
    std::mt19937 random(21);
    const int kWidth = 90;  // 270 bytes: spans far from and near both row ends
    std::vector<std::uint8_t> buffer(3 * kWidth + 64), expected;
    for (int shift = 0; shift < 16; ++shift) {
        std::uint8_t* const row = buffer.data() + 16 + shift;
        for (int left = 0; left < kWidth; ++left) {
            for (int count = 1; left + count <= kWidth && count <= 60; ++count) {
                for (std::uint8_t& b : buffer)
                    b = static_cast<std::uint8_t>(random() % 2 ? random() % 256 : 250 + random() % 6);
                const std::int32_t rgb[3] = {static_cast<std::int32_t>(random() % 256),
                                             static_cast<std::int32_t>(random() % 256),
                                             static_cast<std::int32_t>(random() % 256)};
                expected = buffer;
                for (int x = left; x < left + count; ++x)
                    for (int c = 0; c < 3; ++c) {
                        std::uint8_t& b = expected[static_cast<std::size_t>(16 + shift + 3 * x + c)];
                        const int sum = b + rgb[2 - c];
                        b = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
                    }
                tovan_fill::ColorPattern pattern;
                tovan_fill::MakePattern(rgb, pattern);
                tovan_fill::AddConstantInRowWords(row, left, count, kWidth, pattern);
                ASSERT_TRUE(buffer == expected) << "shift " << shift << " columns " << left << " + " << count;
            }
        }
    }
}

// The three adds read the colour pattern wherever it lies: a batch keeps its patterns in a
// std::vector, whose storage the 32-bit Windows C runtime aligns to 8 bytes only. Each add with
// the pattern at every address mod 16, on spans of every length that end at or near the row's
// end (where the loads of the pattern start in its zeros), against a plain per-pixel add; nothing
// outside the span changes, within the row or beyond it.
TEST(SaturatingAdd, ReadsThePatternAtAnyAddressForSpansNearTheRowEnd)
{
    using tovan_fill::ColorPattern;
    using Add = void (*)(std::uint8_t* row, std::int32_t left, std::int32_t count, std::int32_t rowPixels,
                         const ColorPattern& pattern);
    const struct {
        const char* name;
        Add add;
    } forms[] = {
        {"AddConstant",
         [](std::uint8_t* row, std::int32_t left, std::int32_t count, std::int32_t, const ColorPattern& pattern) {
             tovan_fill::AddConstant(row + 3 * left, count, pattern);
         }},
        {"AddConstantInRow",
         [](std::uint8_t* row, std::int32_t left, std::int32_t count, std::int32_t rowPixels,
            const ColorPattern& pattern) { tovan_fill::AddConstantInRow(row, left, count, rowPixels, pattern); }},
        {"AddConstantInRowWords",
         [](std::uint8_t* row, std::int32_t left, std::int32_t count, std::int32_t rowPixels,
            const ColorPattern& pattern) { tovan_fill::AddConstantInRowWords(row, left, count, rowPixels, pattern); }},
    };
    std::mt19937 random(5);
    alignas(16) std::uint8_t storage[16 + sizeof(ColorPattern)];
    std::vector<std::uint8_t> base, buffer, expected;
    for (const auto& form : forms) {
        for (int misaligned = 0; misaligned < 16; ++misaligned) {
            for (int width : {5, 6, 21, 90}) {
                for (int shift : {0, 5, 8}) {
                    const std::int32_t rgb[3] = {static_cast<std::int32_t>(random() % 256),
                                                 static_cast<std::int32_t>(random() % 256),
                                                 static_cast<std::int32_t>(random() % 256)};
                    ColorPattern* const pattern = new (storage + misaligned) ColorPattern;
                    tovan_fill::MakePattern(rgb, *pattern);
                    base.resize(static_cast<std::size_t>(3 * width + 96));
                    for (std::uint8_t& b : base)
                        b = static_cast<std::uint8_t>(random() % 2 ? random() % 256 : 250 + random() % 6);
                    const std::size_t rowAt = static_cast<std::size_t>(16 + shift);
                    for (int last = width - 1; last >= 0 && last >= width - 20; --last) {
                        for (int count = 1; count <= last + 1 && count <= 40; ++count) {
                            const int left = last + 1 - count;
                            buffer = base;
                            expected = base;
                            for (int x = left; x <= last; ++x)
                                for (int c = 0; c < 3; ++c) {
                                    std::uint8_t& b = expected[rowAt + static_cast<std::size_t>(3 * x + c)];
                                    const int sum = b + rgb[2 - c];
                                    b = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
                                }
                            form.add(buffer.data() + rowAt, left, count, width, *pattern);
                            ASSERT_TRUE(buffer == expected)
                                << form.name << ": pattern at " << misaligned << " mod 16, width " << width
                                << ", row at " << shift << ", columns " << left << ".." << last;
                        }
                    }
                }
            }
        }
    }
}

// The batch draws a frame's quadrilaterals row by row (the row renderer) into a 24-bit picture:
// the pixels are those of a black picture with the quadrilaterals added one after another by
// AddGouraudQuad, whether the picture held stale pixels in the blocks of the last draw's mask
// (written again) or anything at all (no mask: every row written whole), and its marks hold
// every pixel that is not black. One batch serves every trial and size, and half the slots keep
// the last trial's corners with a new colour, so spans kept from an earlier draw are checked
// too, also after the size changed.
TEST(FlatQuadBatch, GivesTheGeneralQuadsPixelsAndMarksWhatItWrites)
{
    std::mt19937 random(99);
    CFlatQuadBatch batch(40);
    std::vector<Quad> previous;
    for (const auto& size : kSizes) {
        for (int trial = 0; trial < 60; ++trial) {
            const int width = size[0], height = size[1];
            const bool whole = trial % 3 == 0;
            CDibImage general, batched;
            ASSERT_EQ(general.Create(width, height, 24), 1);
            ASSERT_EQ(batched.Create(width, height, 24), 1);
            // The last draw's mask: some random blocks, whose pixels hold stale bytes; with no
            // mask, stale bytes everywhere.
            CBlockMask last, written;
            last.SetExtent(width, height);
            written.SetExtent(width, height);
            for (int i = 0; i < 4; ++i) {
                const int y = static_cast<int>(random() % height);
                const int a = static_cast<int>(random() % width), b = static_cast<int>(random() % width);
                last.Mark(y, a < b ? a : b, a < b ? b : a);
            }
            if (whole)
                FillRandom(batched, random);
            for (int y = 0; !whole && y < height; ++y) {
                const std::uint64_t* row = last.GetRow(y);
                for (int x = 0; x < width; ++x)
                    if ((row[(x >> 4) >> 6] >> ((x >> 4) & 63)) & 1)
                        batched.FillSpan(x, x, y, static_cast<std::uint8_t>(random()), 7, 250);
            }
            const int count = static_cast<int>(random() % 50);  // past the batch's room of 40
            batch.BeginRows(width, height);
            std::vector<Quad> left, quads;
            for (int i = 0; i < count; ++i) {
                Quad q = RandomQuad(random, width, height);
                if (i < static_cast<int>(previous.size()) && random() % 2 == 0) {
                    const COLORREF color = q.color;
                    q = previous[i];
                    q.color = color;
                }
                quads.push_back(q);
                AddGeneral(general, q);
                if (!batch.Add(i, q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.color))
                    left.push_back(q);
            }
            previous = quads;
            batch.DrawRowsInPlace(batched.GetLinePtr(0), -batched.GetStride(), whole ? nullptr : &last, written);
            for (const Quad& q : left)
                batched.AddFlatQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3],
                                    q.color, &written);
            ASSERT_TRUE(SameBytes(general, batched)) << width << "x" << height << " trial " << trial;

            // Every pixel outside the marked blocks is black.
            for (int y = 0; y < height; ++y) {
                const std::uint64_t* row = written.GetRow(y);
                for (int x = 0; x < width; ++x) {
                    if ((row[(x >> 4) >> 6] >> ((x >> 4) & 63)) & 1)
                        continue;
                    const std::uint8_t* p = batched.GetLinePtr(y) + 3 * x;
                    ASSERT_EQ(p[0] | p[1] | p[2], 0) << "unmarked pixel " << x << "," << y << " is not black";
                }
            }
        }
    }
}

// The spans' ends are kept in 16 bits: at the widest picture, 32767 columns, the spans that reach
// its last columns (clipped there from anywhere, far corners included) are drawn as the general
// quads draw them, and every draw is exact (each drawn whole, into stale bytes).
TEST(FlatQuadBatch, DrawsTheWidestPictureToItsLastColumn)
{
    std::mt19937 random(7);
    const int width = MAX_PICTURE_EXTENT, height = 3;
    CFlatQuadBatch batch(8);
    for (int trial = 0; trial < 40; ++trial) {
        CDibImage general, batched;
        ASSERT_EQ(general.Create(width, height, 24), 1);
        ASSERT_EQ(batched.Create(width, height, 24), 1);
        FillRandom(batched, random);
        batch.BeginRows(width, height);
        for (int i = 0; i < 8; ++i) {
            Quad q = RandomQuad(random, width, height);
            if (i % 2 == 0) {
                // One corner at or past the last columns.
                q.x[1] = width - 1 - static_cast<std::int32_t>(random() % 3) + static_cast<std::int32_t>(random() % 5);
                q.x[0] = q.x[1] - static_cast<std::int32_t>(random() % 40000);
            }
            AddGeneral(general, q);
            ASSERT_TRUE(batch.Add(i, q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.color));
        }
        CBlockMask written;
        written.SetExtent(width, height);
        batch.DrawRowsInPlace(batched.GetLinePtr(0), -batched.GetStride(), nullptr, written);
        ASSERT_TRUE(SameBytes(general, batched)) << "trial " << trial;
    }
}

TEST(BlockMask, MarksTheBlocksOfASpanAndItsRuns)
{
    struct Case { int width, left, right; std::vector<std::pair<int, int>> runs; };
    const Case cases[] = {
        {100, 0, 0, {{0, 1}}},
        {100, 15, 16, {{0, 2}}},
        {100, 16, 31, {{1, 2}}},
        {100, -50, 500, {{0, 7}}},
        {100, 99, 99, {{6, 7}}},
        {100, 100, 200, {}},
        {100, 30, 20, {}},
        {2000, 1000, 1030, {{62, 65}}},      // across a word
        {3000, 10, 2999, {{0, 188}}},        // across three words
    };
    for (const Case& c : cases) {
        CBlockMask mask;
        mask.SetExtent(c.width, 3);
        mask.Mark(1, c.left, c.right);
        mask.Mark(-1, 0, 10);
        mask.Mark(3, 0, 10);
        std::vector<std::pair<int, int>> runs;
        CBlockMask::ForEachRun(mask.GetRow(1), mask.GetWordsPerRow(),
                               [&](int first, int end) { runs.emplace_back(first, end); });
        EXPECT_EQ(runs, c.runs) << c.left << ".." << c.right;
        for (int y : {0, 2})
            for (int w = 0; w < mask.GetWordsPerRow(); ++w)
                EXPECT_EQ(mask.GetRow(y)[w], 0u);
        mask.Clear();
        for (int w = 0; w < mask.GetWordsPerRow(); ++w)
            EXPECT_EQ(mask.GetRow(1)[w], 0u);
    }
}
