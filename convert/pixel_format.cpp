#include "convert/pixel_format.h"

#include <cstddef>
#include <cstring>

#include "image/block_mask.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "convert/scaled_rows.h"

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

// The columns left to right - 1 of the rows top to bottom - 1, already inside the frame and not
// empty.
struct HalfOpenRect {
    int left, top, right, bottom;
};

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

FrameOrderRow PathFunction(FrameOrderPath path)
{
    switch (path) {
    case FrameOrderPath::Plain: return FrameOrderPlain;
#if defined(__SSE2__)
    case FrameOrderPath::Sse2: return FrameOrderSse2;
#endif
#if TOVAN_HAVE_SSSE3
    case FrameOrderPath::Ssse3:
        return __builtin_cpu_supports("ssse3") ? FrameOrderSsse3 : nullptr;
#endif
    case FrameOrderPath::Fastest: {
        for (FrameOrderPath p : {FrameOrderPath::Ssse3, FrameOrderPath::Sse2})
            if (const FrameOrderRow f = PathFunction(p))
                return f;
        return FrameOrderPlain;
    }
    default: return nullptr;
    }
}

// The path's form that keeps its stores in the cache.
FrameOrderRow CachedForm(FrameOrderRow f)
{
#if TOVAN_HAVE_SSSE3
    if (f == FrameOrderSsse3)
        return FrameOrderSsse3Cached;
#endif
    return f;
}

// Chosen once, on first use, for this processor.
FrameOrderRow g_frameOrderRow = nullptr;
FrameOrderRow g_frameOrderRowCached = nullptr;

inline void ChooseFrameOrderRow()
{
    if (g_frameOrderRow == nullptr) {
        g_frameOrderRow = PathFunction(FrameOrderPath::Fastest);
        g_frameOrderRowCached = CachedForm(g_frameOrderRow);
    }
}

inline void ConvertFrameOrder32(const std::uint8_t* src, std::uint8_t* out, int count, int after)
{
    ChooseFrameOrderRow();
    g_frameOrderRow(src, out, count, after);
}

// A 32-bit pixel of three whole bytes in the machine's own byte order, other than the frame's:
// each pixel goes out as one word.
inline void WholeBytes32Pixels(const PixelFormat& f, const std::uint8_t* src, std::uint8_t* out,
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

// The common case of a 32-bit pixel of three whole bytes in the machine's own byte order: the
// pixel goes out as one word.
void ConvertWholeBytes32(const CDibImage& frame, const PixelFormat& f, const HalfOpenRect& r,
                         std::uint8_t* dest, int destStride)
{
    const bool frameOrder = IsFrameOrder32(f);
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* src = frame.GetLinePtr(y) + 3 * r.left;
        std::uint8_t* out = DestPixel(dest, destStride, 4, r.left, y);
        if (frameOrder)
            ConvertFrameOrder32(src, out, r.right - r.left, frame.GetWidth() - r.right);
        else
            WholeBytes32Pixels(f, src, out, r.right - r.left);
    }
}

// Any layout through the channel tables, BYTES bytes a pixel in the given byte order.
template <int BYTES, bool MSB_FIRST>
inline void TablePixels(const PixelFormat& f, const std::uint8_t* src, std::uint8_t* out, int count)
{
    for (int x = 0; x < count; ++x, src += 3, out += BYTES) {
        const std::uint32_t p = f.red[src[2]] | f.green[src[1]] | f.blue[src[0]];
        for (int i = 0; i < BYTES; ++i) {
            const int byte = MSB_FIRST ? BYTES - 1 - i : i;
            out[i] = static_cast<std::uint8_t>(p >> (8 * byte));
        }
    }
}

template <int BYTES, bool MSB_FIRST>
void ConvertRows(const CDibImage& frame, const PixelFormat& f, const HalfOpenRect& r, std::uint8_t* dest,
                 int destStride)
{
    for (int y = r.top; y < r.bottom; ++y)
        TablePixels<BYTES, MSB_FIRST>(f, frame.GetLinePtr(y) + 3 * r.left,
                                      DestPixel(dest, destStride, BYTES, r.left, y), r.right - r.left);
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

// The conversion of a rectangle already inside the frame and not empty.
void ConvertRectInside(const CDibImage& frame, const PixelFormat& format, const HalfOpenRect& r,
                       std::uint8_t* dest, int destStride)
{
    if (format.wholeBytes && format.bitsPerPixel == 32 && format.msbFirst != LittleEndianHost()) {
        ConvertWholeBytes32(frame, format, r, dest, destStride);
        return;
    }
    switch (format.bitsPerPixel * 2 + (format.msbFirst ? 1 : 0)) {
    case 16: ConvertRows<1, false>(frame, format, r, dest, destStride); break;
    case 17: ConvertRows<1, true>(frame, format, r, dest, destStride); break;
    case 32: ConvertRows<2, false>(frame, format, r, dest, destStride); break;
    case 33: ConvertRows<2, true>(frame, format, r, dest, destStride); break;
    case 48: ConvertRows<3, false>(frame, format, r, dest, destStride); break;
    case 49: ConvertRows<3, true>(frame, format, r, dest, destStride); break;
    case 64: ConvertRows<4, false>(frame, format, r, dest, destStride); break;
    case 65: ConvertRows<4, true>(frame, format, r, dest, destStride); break;
    default: break;  // a format MakePixelFormat refused
    }
}

}  // namespace

void ConvertRect(const CDibImage& frame, const PixelFormat& format, int left, int top, int right,
                 int bottom, std::uint8_t* dest, int destStride)
{
    if (frame.GetDepth() != 24)
        return;
    // Only what lies inside the frame.
    DamageRect inside{left, top, right, bottom};
    if (!ClipRect(inside, frame.GetWidth(), frame.GetHeight()))
        return;
    ConvertRectInside(frame, format, HalfOpenRect{inside.left, inside.top, inside.right, inside.bottom},
                      dest, destStride);
    FenceStreamedStores();
}

namespace {

// The rows top to bottom - 1 that the damage's rectangles span, inside the frame.
void DamagedRows(const CDibImage& frame, const FrameDamage& damage, int& top, int& bottom)
{
    const int count = damage.count < MAX_DAMAGE_RECTS ? damage.count : MAX_DAMAGE_RECTS;
    top = frame.GetHeight();
    bottom = 0;
    for (int i = 0; i < count; ++i) {
        top = damage.rects[i].top < top ? damage.rects[i].top : top;
        bottom = damage.rects[i].bottom > bottom ? damage.rects[i].bottom : bottom;
    }
    top = top < 0 ? 0 : top;
    bottom = bottom > frame.GetHeight() ? frame.GetHeight() : bottom;
}

// ConvertRowBlocks without its fence, for a caller that converts many rows and fences once.
void ConvertRowBlocksUnfenced(const CDibImage& frame, const PixelFormat& format, int y, int left,
                              int right, const std::uint64_t* blocks, int words, std::uint8_t* dest,
                              int destStride)
{
    if (frame.GetDepth() != 24 || y < 0 || y >= frame.GetHeight() || words <= 0)
        return;
    left = left < 0 ? 0 : left;
    right = right > frame.GetWidth() ? frame.GetWidth() : right;
    // Words wholly left or right of the columns are skipped.
    const int wordShift = 6 + CBlockMask::BLOCK_SHIFT;  // 64 blocks a word
    const int firstWord = left >= right ? words : left >> wordShift;
    const int endWord = ((right - 1) >> wordShift) + 1;
    if (firstWord >= words)
        return;
    const int lastWord = endWord < words ? endWord : words;
    // The usual layout straight to its pixels, the row's addresses found once.
    const bool frameOrder = IsFrameOrder32(format);
    const std::uint8_t* const src = frame.GetLinePtr(y);
    std::uint8_t* const out = DestPixel(dest, destStride, 4, 0, y);
    const int width = frame.GetWidth();
    CBlockMask::ForEachRun(blocks + firstWord, lastWord - firstWord, [&](int first, int end) {
        int from = (first + 64 * firstWord) << CBlockMask::BLOCK_SHIFT;
        int to = (end + 64 * firstWord) << CBlockMask::BLOCK_SHIFT;
        from = from < left ? left : from;
        to = to > right ? right : to;
        if (from >= to)
            return;
        if (frameOrder)
            ConvertFrameOrder32(src + 3 * from, out + 4 * static_cast<std::ptrdiff_t>(from), to - from, width - to);
        else
            ConvertRectInside(frame, format, HalfOpenRect{from, y, to, y + 1}, dest, destStride);
    });
}

}  // namespace

void ConvertRowBlocks(const CDibImage& frame, const PixelFormat& format, int y, int left, int right,
                      const std::uint64_t* blocks, int words, std::uint8_t* dest, int destStride)
{
    ConvertRowBlocksUnfenced(frame, format, y, left, right, blocks, words, dest, destStride);
    FenceStreamedStores();
}

void ConvertRowsBlocks(const CDibImage& frame, const PixelFormat& format, int top, int bottom,
                       int left, int right, RowBlocksOf rowBlocks, const void* rowsOf,
                       std::uint8_t* dest, int destStride)
{
    // Row by row down the picture, each row's blocks once, however many rectangles share it.
    std::uint64_t blocks[MAX_DAMAGE_ROW_WORDS];
    for (int y = top; y < bottom; ++y)
        if (const int words = rowBlocks(rowsOf, y, blocks))
            ConvertRowBlocksUnfenced(frame, format, y, left, right, blocks, words, dest, destStride);
    FenceStreamedStores();
}

bool ConvertChangedBlocks(const CDibImage& frame, const PixelFormat& format,
                          const FrameDamage& damage, std::uint8_t* dest, int destStride)
{
    if (!damage.HasRowBlocks() || damage.now->GetWidth() != frame.GetWidth() ||
        damage.now->GetHeight() != frame.GetHeight())
        return false;
    int top, bottom;
    DamagedRows(frame, damage, top, bottom);
    const RowBlocksOf ofDamage = [](const void* of, std::int32_t y, std::uint64_t* words) {
        return static_cast<const FrameDamage*>(of)->RowBlocks(y, words);
    };
    ConvertRowsBlocks(frame, format, top, bottom, 0, frame.GetWidth(), ofDamage, &damage, dest,
                      destStride);
    return true;
}

void ConvertFrame(const CDibImage& frame, const PixelFormat& format, std::uint8_t* dest,
                  int destStride)
{
    ConvertRect(frame, format, 0, 0, frame.GetWidth(), frame.GetHeight(), dest, destStride);
}

bool UseFrameOrderPath(FrameOrderPath path)
{
    const FrameOrderRow f = PathFunction(path);
    if (f == nullptr)
        return false;
    g_frameOrderRow = f;
    g_frameOrderRowCached = CachedForm(f);
    return true;
}

namespace {

// The scaled rectangle (already clipped to the scaled picture, not empty) in a layout of BYTES
// bytes a pixel: each picture row's pixels converted into the scaler's chunk as
// `pixels(src, out, count, after)` does, `after` being the pixels the row holds past them.
template <int BYTES, class Pixels>
void ScaleInLayout(const CDibImage& frame, int scale, const DamageRect& r, std::uint8_t* dest,
                   int destStride, Pixels pixels)
{
    const int width = frame.GetWidth();
    scaled_rows::ScaleRect<BYTES>(scale, r, dest, destStride,
                                  [&](int y, int x, int count, std::uint8_t* out) {
                                      pixels(frame.GetLinePtr(y) + 3 * x, out, count,
                                             width - x - count);
                                  });
}

template <int BYTES, bool MSB_FIRST>
void ScaleThroughTables(const CDibImage& frame, const PixelFormat& f, int scale, const DamageRect& r,
                        std::uint8_t* dest, int destStride)
{
    ScaleInLayout<BYTES>(frame, scale, r, dest, destStride,
                         [&](const std::uint8_t* src, std::uint8_t* out, int count, int) {
                             TablePixels<BYTES, MSB_FIRST>(f, src, out, count);
                         });
}

// The scaled conversion of a rectangle already clipped to the scaled picture, without a fence.
void ConvertScaledClipped(const CDibImage& frame, const PixelFormat& f, int scale,
                          const DamageRect& r, std::uint8_t* dest, int destStride)
{
    if (IsFrameOrder32(f)) {
        ChooseFrameOrderRow();
        // Into the cache: the chunk is read back at once.
        const FrameOrderRow row = g_frameOrderRowCached;
        ScaleInLayout<4>(frame, scale, r, dest, destStride,
                         [&](const std::uint8_t* src, std::uint8_t* out, int count, int after) {
                             row(src, out, count, after);
                         });
        return;
    }
    if (f.wholeBytes && f.bitsPerPixel == 32 && f.msbFirst != LittleEndianHost()) {
        ScaleInLayout<4>(frame, scale, r, dest, destStride,
                         [&](const std::uint8_t* src, std::uint8_t* out, int count, int) {
                             WholeBytes32Pixels(f, src, out, count);
                         });
        return;
    }
    switch (f.bitsPerPixel * 2 + (f.msbFirst ? 1 : 0)) {
    case 16: ScaleThroughTables<1, false>(frame, f, scale, r, dest, destStride); break;
    case 17: ScaleThroughTables<1, true>(frame, f, scale, r, dest, destStride); break;
    case 32: ScaleThroughTables<2, false>(frame, f, scale, r, dest, destStride); break;
    case 33: ScaleThroughTables<2, true>(frame, f, scale, r, dest, destStride); break;
    case 48: ScaleThroughTables<3, false>(frame, f, scale, r, dest, destStride); break;
    case 49: ScaleThroughTables<3, true>(frame, f, scale, r, dest, destStride); break;
    case 64: ScaleThroughTables<4, false>(frame, f, scale, r, dest, destStride); break;
    case 65: ScaleThroughTables<4, true>(frame, f, scale, r, dest, destStride); break;
    default: break;  // a format MakePixelFormat refused
    }
}

}  // namespace

void ConvertScaledRect(const CDibImage& frame, const PixelFormat& format, int scale,
                       const DamageRect& rect, std::uint8_t* dest, int destStride)
{
    DamageRect r;
    if (frame.GetDepth() != 24 || scale < 1 ||
        !scaled_rows::ClipToScaledPicture(frame.GetWidth(), frame.GetHeight(), scale, rect, r))
        return;
    ConvertScaledClipped(frame, format, scale, r, dest, destStride);
    FenceStreamedStores();
}

bool ConvertChangedBlocksScaled(const CDibImage& frame, const PixelFormat& format, int scale,
                                const FrameDamage& damage, std::uint8_t* dest, int destStride,
                                int destWidth, int destHeight)
{
    if (!damage.HasRowBlocks() || damage.now->GetWidth() != frame.GetWidth() ||
        damage.now->GetHeight() != frame.GetHeight() || frame.GetDepth() != 24 || scale < 1)
        return false;
    const int bytes = format.bitsPerPixel / 8;
    int top, bottom;
    DamagedRows(frame, damage, top, bottom);
    // Row by row down the picture, each row's runs of blocks once, as blocks of device rows.
    std::uint64_t blocks[MAX_DAMAGE_ROW_WORDS];
    for (int y = top; y < bottom; ++y) {
        const int words = damage.RowBlocks(y, blocks);
        if (words == 0)
            continue;
        // Device coordinates stay within 32767 x MAX_PICTURE_SCALE: no overflow.
        const int deviceTop = y * scale;
        if (deviceTop >= destHeight)
            break;
        const int deviceBottom = deviceTop + scale < destHeight ? deviceTop + scale : destHeight;
        CBlockMask::ForEachRun(blocks, words, [&](int first, int end) {
            const int from = (first << CBlockMask::BLOCK_SHIFT) * scale;
            const int to = (end << CBlockMask::BLOCK_SHIFT) * scale;
            DamageRect r;
            if (!scaled_rows::ClipToScaledPicture(frame.GetWidth(), frame.GetHeight(), scale,
                                                  DamageRect{from, deviceTop, to < destWidth ? to : destWidth,
                                                             deviceBottom},
                                                  r))
                return;
            ConvertScaledClipped(frame, format, scale, r,
                                 DestPixel(dest, destStride, bytes, r.left, r.top), destStride);
        });
    }
    FenceStreamedStores();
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

void WholeBytes32Row(const PixelFormat& f, const std::uint8_t* bgr, std::uint8_t* out, int count)
{
    WholeBytes32Pixels(f, bgr, out, count);
}

template <int BYTES, bool MSB_FIRST>
void TableRow(const PixelFormat& f, const std::uint8_t* bgr, std::uint8_t* out, int count)
{
    TablePixels<BYTES, MSB_FIRST>(f, bgr, out, count);
}

CPixelFormatTarget::Pixels LayoutPixels(const PixelFormat& f)
{
    if (IsFrameOrder32(f))
        return FrameOrderPixels;
    if (f.wholeBytes && f.bitsPerPixel == 32 && f.msbFirst != LittleEndianHost())
        return WholeBytes32Row;
    switch (f.bitsPerPixel * 2 + (f.msbFirst ? 1 : 0)) {
    case 16: return TableRow<1, false>;
    case 17: return TableRow<1, true>;
    case 32: return TableRow<2, false>;
    case 33: return TableRow<2, true>;
    case 48: return TableRow<3, false>;
    case 49: return TableRow<3, true>;
    case 64: return TableRow<4, false>;
    case 65: return TableRow<4, true>;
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
    NewMemory();
}

void CPixelFormatTarget::Unbind()
{
    dest = nullptr;
    pixels = cachedPixels = nullptr;
    width = height = 0;
    NewMemory();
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

void ConvertDeviceArea(const CDibImage& frame, const PixelFormat& format, int scale,
                       const DamageRect& rect, std::uint8_t* dest, int destStride, int destWidth,
                       int destHeight)
{
    DamageRect r = rect;
    if (scale < 1 || !ClipRect(r, destWidth, destHeight))
        return;
    if (scale == 1) {
        ConvertRect(frame, format, r.left, r.top, r.right, r.bottom, dest, destStride);
        return;
    }
    // ConvertScaledRect writes the rectangle clipped to the scaled picture at its corner.
    DamageRect inside;
    if (frame.GetDepth() != 24 ||
        !scaled_rows::ClipToScaledPicture(frame.GetWidth(), frame.GetHeight(), scale, r, inside))
        return;
    ConvertScaledRect(frame, format, scale, inside,
                      DestPixel(dest, destStride, format.bitsPerPixel / 8, inside.left, inside.top), destStride);
}

bool ConvertDeviceChangedBlocks(const CDibImage& frame, const PixelFormat& format, int scale,
                                const FrameDamage& damage, std::uint8_t* dest, int destStride,
                                int destWidth, int destHeight)
{
    // At scale 1 the device is the picture: its direct conversion.
    if (scale == 1 && destWidth >= frame.GetWidth() && destHeight >= frame.GetHeight())
        return ConvertChangedBlocks(frame, format, damage, dest, destStride);
    return ConvertChangedBlocksScaled(frame, format, scale, damage, dest, destStride, destWidth, destHeight);
}
