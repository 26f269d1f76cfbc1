#pragma once
// The ways of writing a run of the row buffer's pixels (blue, green, red, three bytes each) as
// 32-bit words, one for each instruction set a processor may have. A target takes the fastest
// that this processor runs, the last listed; the tests hold every one to the plainest.
#include <cstdint>
#include <cstring>

// Into the frame's own order (X's usual 32 bits: blue, green, red and a zero byte in memory):
// `count` pixels from `src` to `out`, whose row holds `after` more readable pixels past them.
// `streamed` writes an aligned destination past the caches (FenceStreamedStores orders its
// stores before another reader's loads); `cached` keeps its stores in the cache, for a buffer
// that is read back at once.
using FrameOrderRow = void (*)(const std::uint8_t* src, std::uint8_t* out, int count, int after);
struct FrameOrderWriter {
    const char* name;
    FrameOrderRow streamed, cached;
};

// Into XRGB8888 words (blue, green, red, 0xff in memory), each pixel repeated `scale` (1 or 2)
// times. `streamed`, where the writer has one (else null), writes an aligned destination past
// the caches, as FrameOrderWriter's.
using XrgbWords = void (*)(const std::uint8_t* in, std::uint32_t* out, int count, int scale);
struct XrgbWriter {
    const char* name;
    XrgbWords words, streamed;
};

// The writers this build has and this processor runs, plainest first, into `writers`; returns
// how many.
const int MAX_ROW_WRITERS = 3;
int FrameOrderWriters(FrameOrderWriter writers[MAX_ROW_WRITERS]);
int XrgbWriters(XrgbWriter writers[MAX_ROW_WRITERS]);

// Makes the streamed stores of a conversion visible before anything that follows it, such as the
// request that lets the server read the memory.
void FenceStreamedStores();

// The pixel of the three bytes at `bgr` (blue, green, red) as the word that holds XRGB8888's four
// bytes in memory (blue, green, red, 0xff). The row buffer is readable 16 bytes past the row, so
// the fourth byte may be read.
inline std::uint32_t XrgbPixel(const std::uint8_t* bgr)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint32_t word;
    std::memcpy(&word, bgr, 4);
    return word | 0xff000000u;
#else
    // The word whose bytes in memory are blue, green, red, 0xff, whatever the machine's order.
    const std::uint8_t bytes[4] = {bgr[0], bgr[1], bgr[2], 0xff};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
#endif
}
