// Every way this build and processor have of writing the row buffer's pixels as 32-bit words,
// held to the plain per-pixel rule: the X layouts' frame order (blue, green, red, a zero byte)
// streamed and cached, and wl_shm's XRGB8888 (blue, green, red, 0xff) at scales 1 and 2, cached
// and, where a writer has that form, streamed. A target takes only the fastest, so without this
// the others would run on no machine of ours that has the faster one. Each run ends exactly where
// the readable bytes do, and the destination, at every alignment of a word, has guard bytes on
// both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "convert/row_writers.h"

namespace {

const std::uint8_t kGuard = 0xA5;

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The destination: `offset` guard bytes, then room for `bytes`, then 64 guard bytes, in storage
// aligned to 16 so that `offset` sets the words' alignment.
struct Destination {
    std::vector<std::uint8_t> storage;
    std::uint8_t* out;
    std::size_t bytes;
    Destination(std::size_t offset, std::size_t n) : storage(16 + offset + n + 64, kGuard), bytes(n)
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(storage.data());
        out = storage.data() + ((16 - (at & 15)) & 15) + offset;
    }
    bool GuardsIntact() const
    {
        for (const std::uint8_t* p = storage.data(); p < out; ++p)
            if (*p != kGuard)
                return false;
        for (const std::uint8_t* p = out + bytes; p < storage.data() + storage.size(); ++p)
            if (*p != kGuard)
                return false;
        return true;
    }
};

}  // namespace

TEST(RowWriters, FrameOrderWritersGiveThePlainWordsAndNothingElse)
{
    FrameOrderWriter writers[MAX_ROW_WRITERS];
    const int count = FrameOrderWriters(writers);
    ASSERT_GE(count, 1);
    std::mt19937 random(11);
    for (int w = 0; w < count; ++w) {
        for (const bool streamed : {true, false}) {
            const FrameOrderRow write = streamed ? writers[w].streamed : writers[w].cached;
            for (int pixels = 0; pixels <= 70; ++pixels)
                for (const int after : {0, 1, 5})
                    for (const std::size_t offset : {0, 4, 8, 12}) {
                        // Exactly the readable bytes: a read past them is the sanitizer's to find.
                        const std::vector<std::uint8_t> src =
                            RandomBytes(random, 3 * static_cast<std::size_t>(pixels + after));
                        Destination dest(offset, 4 * static_cast<std::size_t>(pixels));
                        write(src.data(), dest.out, pixels, after);
                        FenceStreamedStores();
                        for (int x = 0; x < pixels; ++x) {
                            const std::uint8_t expected[4] = {src[3 * x], src[3 * x + 1], src[3 * x + 2], 0};
                            ASSERT_EQ(std::memcmp(dest.out + 4 * x, expected, 4), 0)
                                << writers[w].name << (streamed ? " streamed" : " cached") << ", " << pixels
                                << " pixels (" << after << " after) at offset " << offset << ": pixel " << x;
                        }
                        ASSERT_TRUE(dest.GuardsIntact()) << writers[w].name << (streamed ? " streamed" : " cached")
                                                         << ", " << pixels << " pixels at offset " << offset;
                    }
        }
    }
}

TEST(RowWriters, XrgbWritersGiveThePlainWordsAtEachScaleAndNothingElse)
{
    XrgbWriter writers[MAX_ROW_WRITERS];
    const int count = XrgbWriters(writers);
    ASSERT_GE(count, 1);
    std::mt19937 random(12);
    for (int w = 0; w < count; ++w)
        for (const bool streamed : {false, true}) {
            const XrgbWords write = streamed ? writers[w].streamed : writers[w].words;
            if (write == nullptr)
                continue;  // a writer without a streamed form
            const char* const form = streamed ? " streamed" : "";
            for (const int scale : {1, 2})
                for (int pixels = 0; pixels <= 70; ++pixels)
                    for (const std::size_t offset : {0, 4, 8, 12}) {
                        // The row buffer is readable 16 bytes past its pixels.
                        const std::vector<std::uint8_t> src =
                            RandomBytes(random, 3 * static_cast<std::size_t>(pixels) + 16);
                        Destination dest(offset, 4 * static_cast<std::size_t>(pixels * scale));
                        write(src.data(), reinterpret_cast<std::uint32_t*>(dest.out), pixels, scale);
                        FenceStreamedStores();
                        for (int x = 0; x < pixels * scale; ++x) {
                            const int p = x / scale;
                            const std::uint8_t expected[4] = {src[3 * p], src[3 * p + 1], src[3 * p + 2], 0xff};
                            ASSERT_EQ(std::memcmp(dest.out + 4 * x, expected, 4), 0)
                                << writers[w].name << form << " at scale " << scale << ", " << pixels
                                << " pixels at offset " << offset << ": device pixel " << x;
                        }
                        ASSERT_TRUE(dest.GuardsIntact()) << writers[w].name << form << " at scale " << scale << ", "
                                                         << pixels << " pixels at offset " << offset;
                    }
        }
}
