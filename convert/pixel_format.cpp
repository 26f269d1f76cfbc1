#include "convert/pixel_format.h"

#include <cstddef>
#include <cstring>

#include "image/frame.h"
#include "image/scaled_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The shuffle path is compiled for x86-64 whatever the build's baseline and taken only where the
// processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define TOVAN_HAVE_SSSE3 1
#include <tmmintrin.h>
#else
#define TOVAN_HAVE_SSSE3 0
#endif

namespace {

int CountBits(std::uint32_t v)
{
    int n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

int LowestBit(std::uint32_t v)
{
    int n = 0;
    while ((v & 1u) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// One channel's 256 values. An 8-bit channel takes the byte as it is; narrower and wider ones
// are scaled to their range, rounded to the nearest step, so 0 stays 0 and 255 fills the mask.
bool FillChannel(std::uint32_t mask, std::uint32_t* table)
{
    if (mask == 0)
        return false;
    const int shift = LowestBit(mask);
    const int bits = CountBits(mask);
    if (bits > 16 || (mask >> shift) != (1u << bits) - 1)
        return false;
    const std::uint32_t top = (1u << bits) - 1;
    for (std::uint32_t c = 0; c < 256; ++c)
        table[c] = ((c * top + 127) / 255) << shift;
    return true;
}

bool LittleEndianHost()
{
    const std::uint32_t one = 1;
    std::uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

std::uint8_t* DestPixel(std::uint8_t* dest, int destStride, int bytesPerPixel, int x, int y)
{
    return dest + static_cast<std::ptrdiff_t>(y) * destStride +
           static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
}

// Red, green, blue at bits 16, 8, 0 of a 32-bit pixel in the machine's byte order: the frame's own
// B, G, R byte order read as little-endian words, so pixels are moved with shifts alone.
bool IsFrameOrder32(const PixelFormat& f)
{
    return f.wholeBytes && f.bitsPerPixel == 32 && f.msbFirst != LittleEndianHost() &&
           f.redShift == 16 && f.greenShift == 8 && f.blueShift == 0 && LittleEndianHost();
}

// The three ways of converting `count` pixels from `src` into 32-bit pixels at `out`, in the
// frame's order with a zero top byte. The row holds `after` more pixels beyond them.
using FrameOrderRow = void (*)(const std::uint8_t* src, std::uint8_t* out, int count, int after);

// Four pixels from three words: the 12 bytes B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3; then one
// at a time.
void FrameOrderPlain(const std::uint8_t* src, std::uint8_t* out, int count, int /*after*/)
{
    int x = 0;
    for (; x + 4 <= count; x += 4, src += 12, out += 16) {
        std::uint32_t w[3];
        std::memcpy(w, src, 12);
        const std::uint32_t p[4] = {
            w[0] & 0x00FFFFFFu,
            (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8),
            (w[1] >> 16) | ((w[2] & 0xFFu) << 16),
            w[2] >> 8,
        };
        std::memcpy(out, p, 16);
    }
    for (; x < count; ++x, src += 3, out += 4) {
        const std::uint32_t p = static_cast<std::uint32_t>(src[2]) << 16 |
                                static_cast<std::uint32_t>(src[1]) << 8 | src[0];
        std::memcpy(out, &p, 4);
    }
}

#if defined(__SSE2__)
// Sixteen pixels from four 16-byte loads 12 bytes apart. A load's bytes moved down by 0, 3, 6 and
// 9 start with its four pixels, whose first words are put together and cut to 24 bits. The last
// load reads 4 bytes past the 16 pixels, which lie in the row while two more of its pixels follow.
void FrameOrderSse2(const std::uint8_t* src, std::uint8_t* out, int count, int after)
{
    int x = 0;
    const __m128i low24 = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 16 <= count && x + 18 <= count + after; x += 16, src += 48, out += 64) {
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12 * k));
            const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
            const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                             _mm_and_si128(_mm_unpacklo_epi64(p01, p23), low24));
        }
    }
    FrameOrderPlain(src, out, count - x, 0);
}
#endif

#if TOVAN_HAVE_SSSE3
// Sixteen pixels from exactly their 48 bytes, three loads: the four pixels of each 12 bytes are
// brought to the bottom with a byte alignment of two loads and spread into words with one
// shuffle, whose zeros fill the top bytes. Nothing past the pixels is read, so this holds to the
// row's end.
template <bool STREAM>
__attribute__((target("ssse3"))) inline void FrameOrderSsse3Groups(const std::uint8_t*& src,
                                                                   std::uint8_t*& out, int groups)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    for (; groups > 0; --groups, src += 48, out += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i words[4] = {_mm_shuffle_epi8(a, spread),
                                  _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread),
                                  _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread),
                                  _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread)};
        __m128i* o = reinterpret_cast<__m128i*>(out);
        for (int k = 0; k < 4; ++k) {
            if (STREAM)
                _mm_stream_si128(o + k, words[k]);
            else
                _mm_storeu_si128(o + k, words[k]);
        }
    }
}

// An aligned destination is written past the caches: the next reader is the X server, a tick
// ago it read these lines itself, and a store that had to fetch each line first is what made the
// conversion wait. Streamed stores are ordered before the server sees them by FenceStreamedStores.
__attribute__((target("ssse3"))) void FrameOrderSsse3(const std::uint8_t* src, std::uint8_t* out,
                                                      int count, int /*after*/)
{
    if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0)
        FrameOrderSsse3Groups<true>(src, out, count >> 4);
    else
        FrameOrderSsse3Groups<false>(src, out, count >> 4);
    FrameOrderPlain(src, out, count & 15, 0);
}

// The same into the cache, for a buffer that is read back at once (the chunk of a scaled row).
__attribute__((target("ssse3"))) void FrameOrderSsse3Cached(const std::uint8_t* src,
                                                            std::uint8_t* out, int count,
                                                            int /*after*/)
{
    FrameOrderSsse3Groups<false>(src, out, count >> 4);
    FrameOrderPlain(src, out, count & 15, 0);
}
#endif

// Makes the streamed stores of a conversion visible before anything that follows it, such as the
// request that lets the server read the image.
inline void FenceStreamedStores()
{
#if TOVAN_HAVE_SSSE3
    _mm_sfence();
#endif
}


// The fastest way this processor has, chosen once, on first use, with its form that keeps its
// stores in the cache.
FrameOrderRow g_frameOrderRow = nullptr;
FrameOrderRow g_frameOrderRowCached = nullptr;

inline void ChooseFrameOrderRow()
{
    if (g_frameOrderRow != nullptr)
        return;
    g_frameOrderRow = g_frameOrderRowCached = FrameOrderPlain;
#if defined(__SSE2__)
    g_frameOrderRow = g_frameOrderRowCached = FrameOrderSse2;
#endif
#if TOVAN_HAVE_SSSE3
    if (__builtin_cpu_supports("ssse3")) {
        g_frameOrderRow = FrameOrderSsse3;
        g_frameOrderRowCached = FrameOrderSsse3Cached;
    }
#endif
}

// A 32-bit pixel of three whole bytes in the machine's own byte order, other than the frame's:
// each pixel goes out as one word.
void WholeBytes32Pixels(const PixelFormat& f, const std::uint8_t* src, std::uint8_t* out,
                               int count)
{
    const int rs = f.redShift, gs = f.greenShift, bs = f.blueShift;
    for (int x = 0; x < count; ++x, src += 3, out += 4) {
        const std::uint32_t p = static_cast<std::uint32_t>(src[2]) << rs |
                                static_cast<std::uint32_t>(src[1]) << gs |
                                static_cast<std::uint32_t>(src[0]) << bs;
        std::memcpy(out, &p, 4);
    }
}

// Any layout through the channel tables, BYTES bytes a pixel in the given byte order.
template <int BYTES, bool MSB_FIRST>
void TablePixels(const PixelFormat& f, const std::uint8_t* src, std::uint8_t* out, int count)
{
    for (int x = 0; x < count; ++x, src += 3, out += BYTES) {
        const std::uint32_t p = f.red[src[2]] | f.green[src[1]] | f.blue[src[0]];
        for (int i = 0; i < BYTES; ++i) {
            const int byte = MSB_FIRST ? BYTES - 1 - i : i;
            out[i] = static_cast<std::uint8_t>(p >> (8 * byte));
        }
    }
}

}  // namespace

bool MakePixelFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                     int bitsPerPixel, bool msbFirst, PixelFormat& format)
{
    format.bitsPerPixel = 0;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    const std::uint64_t room = (std::uint64_t{1} << bitsPerPixel) - 1;
    if ((redMask & greenMask) != 0 || (redMask & blueMask) != 0 || (greenMask & blueMask) != 0 ||
        ((redMask | greenMask | blueMask) & ~room) != 0)
        return false;
    if (!FillChannel(redMask, format.red) || !FillChannel(greenMask, format.green) ||
        !FillChannel(blueMask, format.blue))
        return false;
    format.bitsPerPixel = bitsPerPixel;
    format.msbFirst = msbFirst;
    format.wholeBytes = CountBits(redMask) == 8 && CountBits(greenMask) == 8 &&
                        CountBits(blueMask) == 8;
    format.redShift = LowestBit(redMask);
    format.greenShift = LowestBit(greenMask);
    format.blueShift = LowestBit(blueMask);
    return true;
}

namespace {

// The layouts' ways of writing `count` pixels of a row buffer (blue, green, red, readable 16
// bytes past them) as CPixelFormatTarget::Pixels.
void FrameOrderPixels(const PixelFormat&, const std::uint8_t* bgr, std::uint8_t* out, int count)
{
    ChooseFrameOrderRow();
    g_frameOrderRow(bgr, out, count, 5);  // 16 bytes more are readable: five pixels
}

void FrameOrderPixelsCached(const PixelFormat&, const std::uint8_t* bgr, std::uint8_t* out, int count)
{
    ChooseFrameOrderRow();
    g_frameOrderRowCached(bgr, out, count, 5);
}

CPixelFormatTarget::Pixels LayoutPixels(const PixelFormat& f)
{
    if (IsFrameOrder32(f))
        return FrameOrderPixels;
    if (f.wholeBytes && f.bitsPerPixel == 32 && f.msbFirst != LittleEndianHost())
        return WholeBytes32Pixels;
    switch (f.bitsPerPixel * 2 + (f.msbFirst ? 1 : 0)) {
    case 16: return TablePixels<1, false>;
    case 17: return TablePixels<1, true>;
    case 32: return TablePixels<2, false>;
    case 33: return TablePixels<2, true>;
    case 48: return TablePixels<3, false>;
    case 49: return TablePixels<3, true>;
    case 64: return TablePixels<4, false>;
    case 65: return TablePixels<4, true>;
    default: return nullptr;  // a format MakePixelFormat refused
    }
}

// One picture row's pixels left..right - 1 as the device rows of its block, at scale 2 or more.
template <int BYTES>
void WriteScaledRow(const PixelFormat& f, CPixelFormatTarget::Pixels pixels, int scale,
                    const DamageRect& device, const std::uint8_t* bgr, std::uint8_t* dest, int stride)
{
    // Streamed where the target's EndRows fences them: the next reader is the X server.
    scaled_rows::ScaleRect<BYTES, TOVAN_HAVE_SSSE3 != 0>(scale, device, dest, stride,
                                  [&](int, int x, int count, std::uint8_t* out) {
                                      pixels(f, bgr + 3 * x, out, count);
                                  });
}

}  // namespace

CPixelFormatTarget::CPixelFormatTarget()
    : dest(nullptr), stride(0), width(0), height(0), scale(1), bytes(0), pixels(nullptr),
      cachedPixels(nullptr)
{
}

void CPixelFormatTarget::Bind(const PixelFormat& f, std::uint8_t* memory, int memoryStride, int w,
                              int h, int s)
{
    format = f;
    dest = memory;
    stride = memoryStride;
    width = w;
    height = h;
    scale = s < 1 ? 1 : s;
    bytes = f.bitsPerPixel / 8;
    pixels = LayoutPixels(f);
    cachedPixels = pixels == FrameOrderPixels ? FrameOrderPixelsCached : pixels;
}

void CPixelFormatTarget::Unbind()
{
    dest = nullptr;
    pixels = cachedPixels = nullptr;
    width = height = 0;
}

void CPixelFormatTarget::WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left,
                                  std::int32_t right)
{
    if (pixels == nullptr || dest == nullptr)
        return;
    if (scale == 1) {
        DamageRect r{left, y, right, y + 1};
        if (!ClipRect(r, width, height))
            return;
        pixels(format, bgr + 3 * r.left, DestPixel(dest, stride, bytes, r.left, y), r.right - r.left);
        return;
    }
    DamageRect r = ScaleRect(DamageRect{left, y, right, y + 1}, scale);
    if (!ClipRect(r, width, height))
        return;
    std::uint8_t* const at = DestPixel(dest, stride, bytes, r.left, r.top);
    switch (bytes) {
    case 1: WriteScaledRow<1>(format, cachedPixels, scale, r, bgr, at, stride); break;
    case 2: WriteScaledRow<2>(format, cachedPixels, scale, r, bgr, at, stride); break;
    case 3: WriteScaledRow<3>(format, cachedPixels, scale, r, bgr, at, stride); break;
    case 4: WriteScaledRow<4>(format, cachedPixels, scale, r, bgr, at, stride); break;
    default: break;
    }
}

void CPixelFormatTarget::EndRows()
{
    FenceStreamedStores();
}
