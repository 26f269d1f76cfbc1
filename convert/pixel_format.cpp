#include "convert/pixel_format.h"

#include <cstddef>
#include <cstring>

#include "image/frame.h"
#include "convert/row_writers.h"
#include "image/scaled_rows.h"

// Scaled rows are streamed where the build has streamed stores, as the fastest writer's are.
#if defined(__x86_64__) && defined(__GNUC__)
#define TOVAN_STREAM_SCALED_ROWS 1
#else
#define TOVAN_STREAM_SCALED_ROWS 0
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

// The fastest way this processor has, chosen once, on first use, with its form that keeps its
// stores in the cache.
FrameOrderRow g_frameOrderRow = nullptr;
FrameOrderRow g_frameOrderRowCached = nullptr;

inline void ChooseFrameOrderRow()
{
    if (g_frameOrderRow != nullptr)
        return;
    FrameOrderWriter writers[MAX_ROW_WRITERS];
    const FrameOrderWriter& fastest = writers[FrameOrderWriters(writers) - 1];
    g_frameOrderRow = fastest.streamed;
    g_frameOrderRowCached = fastest.cached;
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
    scaled_rows::ScaleRect<BYTES, TOVAN_STREAM_SCALED_ROWS != 0>(scale, device, dest, stride,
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
