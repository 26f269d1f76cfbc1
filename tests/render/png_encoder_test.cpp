/*
 * Encodes small images into a sink in memory and checks the bytes that arrive. One test reads the
 * PNG back and compares its size and pixels with the image. The other gives the sink a limit, so
 * that it refuses a write partway, and compares what came before with a complete encoding.
 */
#include "render/png_encoder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "image/dib_image.h"
#include "png_read.h"
#include "temp_dir.h"

namespace {

// The bytes in memory; refuses every write once `limit` bytes have come.
class CStringSink : public CByteSink {
public:
    // With the default limit no write is refused, so such a sink collects the whole PNG.
    explicit CStringSink(std::size_t limit = SIZE_MAX) : limit_(limit) {}
    bool Write(const void* data, std::size_t size) override
    {
        ++writes;
        // A write that would pass the limit is refused whole and none of it is kept, so bytes
        // never grows past limit_.
        if (bytes.size() + size > limit_) {
            ++refused;
            return false;
        }
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
    int writes = 0;
    int refused = 0;

private:
    std::size_t limit_;
};

RgbPicture Decoded(const std::string& bytes)
{
    TempDir dir;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // ReadPng opens it.
    std::ofstream(dir / "a.png", std::ios::binary) << bytes;
    return ReadPng(dir / "a.png");
}

}  // namespace

TEST(EncodePng, WritesRgbTopRowFirstIntoTheSink)
{
    CDibImage image;
    ASSERT_EQ(image.Create(3, 2, 24), 1);
    image.FillSpan(0, 0, 0, 10, 20, 30);    // top-left
    image.FillSpan(2, 2, 1, 200, 100, 50);  // bottom-right
    for (int scale : {1, 2}) {
        CStringSink sink;
        std::string error;
        ASSERT_TRUE(EncodePng(image, scale, sink, error)) << error;
        const RgbPicture picture = Decoded(sink.bytes);
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.width, 3 * scale);
        EXPECT_EQ(picture.height, 2 * scale);
        if (scale == 1) {
            // Pixel (2, 1) starts at byte 3 * (1 * 3 + 2) = 15, the last three of the 18.
            const std::vector<std::uint8_t> expected = {10, 20, 30, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 200, 100, 50};
            EXPECT_EQ(picture.rgb, expected);
            EXPECT_EQ(HashPicture(picture), HashImage(image));
        }
    }
}

TEST(EncodePng, StopsAtTheFirstRefusedWriteAndHasNoPictureToEncodeWithoutOne)
{
    CDibImage image;
    ASSERT_EQ(image.Create(300, 200, 24), 1);
    for (int y = 0; y < 200; ++y)
        image.FillSpan(0, 299, y, y, 255 - y, 7 * y);
    CStringSink whole;
    std::string error;
    ASSERT_TRUE(EncodePng(image, 1, whole, error));
    // The limits stop the encoder at the first byte, just after the 8-byte PNG signature, halfway,
    // and one byte short of the end.
    for (std::size_t limit : {std::size_t(0), std::size_t(8), whole.bytes.size() / 2, whole.bytes.size() - 1}) {
        CStringSink sink(limit);
        EXPECT_FALSE(EncodePng(image, 1, sink, error)) << limit;
        EXPECT_LE(sink.bytes.size(), limit);
        EXPECT_EQ(sink.bytes, whole.bytes.substr(0, sink.bytes.size()));
        EXPECT_EQ(sink.refused, 1) << "the encoder went on after a refused write";
    }
    CDibImage empty;
    CStringSink sink;
    EXPECT_FALSE(EncodePng(empty, 1, sink, error));
    EXPECT_EQ(error, "no picture to write");
    EXPECT_EQ(sink.writes, 0);
}
