#include "convert/row_writers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The shuffle paths are compiled for x86-64 whatever the build's baseline and taken only where
// the processor has SSSE3.
#if defined(__x86_64__) && defined(__GNUC__)
#define TOVAN_HAVE_SSSE3 1
#include <tmmintrin.h>
#else
#define TOVAN_HAVE_SSSE3 0
#endif

namespace {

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

// `count` pixels of `in` (blue, green, red) as XRGB8888 words into `out`, each picture pixel
// repeated `scale` (1 or 2) times.
void XrgbWordsPlain(const std::uint8_t* in, std::uint32_t* out, int count, int scale)
{
    if (scale == 1) {
        for (int i = 0; i < count; ++i)
            out[i] = XrgbPixel(in + 3 * i);
    } else {
        for (int k = 0; k < count; ++k) {
            const std::uint32_t pixel = XrgbPixel(in + 3 * k);
            out[2 * k] = pixel;
            out[2 * k + 1] = pixel;
        }
    }
}

#if TOVAN_HAVE_SSSE3
template <bool STREAM>
__attribute__((target("ssse3"))) inline void XrgbWordsSsse3Groups(const std::uint8_t* in, std::uint32_t* out,
                                                                  int count, int scale)
{
    // The four pixels of each 12 bytes brought to the bottom by a byte alignment of two loads and
    // spread into words, whose top bytes the shuffle zeroes and the or sets.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i top = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto store = [](__m128i* at, __m128i v) {
        if (STREAM)
            _mm_stream_si128(at, v);
        else
            _mm_storeu_si128(at, v);
    };
    int k = 0;
    for (; k + 16 <= count; k += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i words[4] = {_mm_or_si128(_mm_shuffle_epi8(a, spread), top),
                                  _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), top),
                                  _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), top),
                                  _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), top)};
        __m128i* o = reinterpret_cast<__m128i*>(out + scale * k);
        for (int w = 0; w < 4; ++w) {
            if (scale == 1) {
                store(o + w, words[w]);
            } else {
                store(o + 2 * w, _mm_unpacklo_epi32(words[w], words[w]));
                store(o + 2 * w + 1, _mm_unpackhi_epi32(words[w], words[w]));
            }
        }
    }
    XrgbWordsPlain(in, out + scale * k, count - k, scale);
}

__attribute__((target("ssse3"))) void XrgbWordsSsse3(const std::uint8_t* in, std::uint32_t* out, int count,
                                                     int scale)
{
    XrgbWordsSsse3Groups<false>(in, out, count, scale);
}

// Straight into the memory a compositor reads, past the caches where it is aligned.
__attribute__((target("ssse3"))) void XrgbWordsSsse3Streamed(const std::uint8_t* in, std::uint32_t* out,
                                                             int count, int scale)
{
    if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0)
        XrgbWordsSsse3Groups<true>(in, out, count, scale);
    else
        XrgbWordsSsse3Groups<false>(in, out, count, scale);
}
#endif

}  // namespace

int FrameOrderWriters(FrameOrderWriter writers[MAX_ROW_WRITERS])
{
    int count = 0;
    writers[count++] = FrameOrderWriter{"plain", FrameOrderPlain, FrameOrderPlain};
#if defined(__SSE2__)
    writers[count++] = FrameOrderWriter{"SSE2", FrameOrderSse2, FrameOrderSse2};
#endif
#if TOVAN_HAVE_SSSE3
    __builtin_cpu_init();  // a target may ask among the static constructors, before the library's
    if (__builtin_cpu_supports("ssse3"))
        writers[count++] = FrameOrderWriter{"SSSE3", FrameOrderSsse3, FrameOrderSsse3Cached};
#endif
    return count;
}

int XrgbWriters(XrgbWriter writers[MAX_ROW_WRITERS])
{
    int count = 0;
    writers[count++] = XrgbWriter{"plain", XrgbWordsPlain, nullptr};
#if TOVAN_HAVE_SSSE3
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        writers[count++] = XrgbWriter{"SSSE3", XrgbWordsSsse3, XrgbWordsSsse3Streamed};
#endif
    return count;
}

void FenceStreamedStores()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}
