#pragma once
// Adding one colour to a run of 24-bit pixels with saturation at 255, with SSE2's 16-byte adds
// where the target has them (in WebAssembly too: Emscripten compiles them to its SIMD), elsewhere
// a byte loop shaped so that the compiler can widen it. Shared by the fill primitives and the
// batch of one-colour quadrilaterals.
//
// The three adds differ only in what memory each may touch besides the span's own bytes:
// - AddConstant touches nothing else: for a span known only by its address and length, whose
//   neighbours may not be the caller's to rewrite.
// - AddConstantInRow may read and write back, unchanged, other bytes of the row's pixels (a span
//   shorter than 16 bytes is added in the one 16-byte word of the row that holds it): for a span
//   in a row of `rowPixels` pixels that are all the caller's, drawn one span at a time.
// - AddConstantInRowWords may read and write back, unchanged, whole aligned 16-byte words of the
//   row's pixels around the span (from the word boundary before it to as much as 63 bytes after
//   it): for many spans added in quick succession to the same rows (the batch), where its
//   whole-word stores are never half read again by the next span's loads, and one straight-line
//   path serves most lengths.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#error "WebAssembly takes the SSE2 forms, which Emscripten compiles to its SIMD: build with -msse2"
#endif

namespace tovan_fill {

// One colour laid out as the bytes of a row, blue, green, red, repeated, after 16 zeros, in one
// array, so that a load that starts in the zeros and ends in the colour (a span that starts
// within a word) stays inside one object. From Color(), 48 bytes hold a whole number of pixels
// and of 16-byte words, and the 16 more let a word start at any of the 48 phases.
// Nothing may assume it aligned, and every load of it is unaligned: a batch's patterns live in a
// std::vector, whose storage the 32-bit Windows C runtime's malloc aligns to 8 bytes only, while
// the compiler would take an alignas(16) member there as 16-byte aligned.
struct ColorPattern {
    std::uint8_t zerosThenColor[16 + 64];
    const std::uint8_t* Color() const { return zerosThenColor + 16; }
};
static_assert(sizeof(ColorPattern) == 80 && alignof(ColorPattern) == 1,
              "the pattern is one array of bytes, with no alignment to assume");

inline void MakePattern(const std::int32_t rgb[3], ColorPattern& pattern)
{
    std::uint8_t* const color = pattern.zerosThenColor + 16;
    std::memset(pattern.zerosThenColor, 0, 16);
    for (int i = 0; i < 64; i += 3) {
        color[i] = static_cast<std::uint8_t>(rgb[2]);
        if (i + 1 < 64)
            color[i + 1] = static_cast<std::uint8_t>(rgb[1]);
        if (i + 2 < 64)
            color[i + 2] = static_cast<std::uint8_t>(rgb[0]);
    }
}

#if defined(__SSE2__)

// Sets `bytes` bytes to zero with 16-byte stores, the last one ending at the end (a clear of a few
// blocks, too short to pay for a call of memset).
inline void ZeroBytes(std::uint8_t* p, std::size_t bytes)
{
    if (bytes < 16) {
        std::memset(p, 0, bytes);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t i = 0; i + 16 < bytes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + bytes - 16), zero);
}

// Adds the pattern's colour to `count` pixels with 16-byte saturating adds. The last 16 bytes are
// added from the pixels as they were before any write, and stored last, so a span that is not a
// whole number of words needs no byte loop and no byte is added twice.
inline void AddConstant(std::uint8_t* p, std::int32_t count, const ColorPattern& pattern)
{
    const std::size_t bytes = 3 * static_cast<std::size_t>(count);
    if (bytes >= 16) {
        const std::size_t tailAt = bytes - 16;
        // tailAt mod 48 without a division: 3 count mod 48 is 3 (count mod 16), less 16.
        std::size_t phase = 3 * (static_cast<std::size_t>(count) & 15) + 32;
        phase = phase >= 48 ? phase - 48 : phase;
        const __m128i tail = _mm_adds_epu8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + tailAt)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() + phase)));
        // The pattern's three words in turn; one loop, so the row's length costs one exit.
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color()));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() + 16));
        __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() + 32));
        for (std::size_t i = 0; i < tailAt; i += 16) {
            __m128i* q = reinterpret_cast<__m128i*>(p + i);
            _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), v0));
            const __m128i next = v0;
            v0 = v1;
            v1 = v2;
            v2 = next;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + tailAt), tail);
        return;
    }
    if (bytes >= 8) {
        // 8 to 15 bytes: the first and the last 8, the last added from the bytes before any write.
        const std::size_t tailAt = bytes - 8;
        const __m128i tail = _mm_adds_epu8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + tailAt)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pattern.Color() + tailAt)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         _mm_adds_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pattern.Color()))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + tailAt), tail);
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned sum = p[i] + pattern.Color()[i];
        p[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
}

// Adds the pattern's colour to the `count` pixels from column `left` of a row of `rowPixels`
// pixels. A span shorter than 16 bytes is added in one 16-byte word of the row that holds it,
// with zero added to the word's other bytes, which therefore keep their values.
inline void AddConstantInRow(std::uint8_t* row, std::int32_t left, std::int32_t count,
                             std::int32_t rowPixels, const ColorPattern& pattern)
{
    const std::size_t bytes = 3 * static_cast<std::size_t>(count);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(rowPixels);
    if (bytes >= 16 || rowBytes < 16) {
        AddConstant(row + 3 * static_cast<std::size_t>(left), count, pattern);
        return;
    }
    // Read from `offset` bytes before Color(), the colour starts at byte `offset` of the word,
    // after zeros. Then 16 ones and 16 zeros: read from 16 - n, the first n bytes are ones.
    alignas(16) static const std::uint8_t kOnesThenZeros[32] = {
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    std::size_t start = 3 * static_cast<std::size_t>(left);
    std::size_t offset = 0;
    if (start + 16 > rowBytes) {
        offset = start + 16 - rowBytes;
        start = rowBytes - 16;
    }
    const __m128i shifted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() - offset));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnesThenZeros + 16 - (offset + bytes)));
    __m128i* q = reinterpret_cast<__m128i*>(row + start);
    _mm_storeu_si128(q, _mm_adds_epu8(_mm_loadu_si128(q), _mm_and_si128(shifted, keep)));
}

// The words of the straight-line part of AddConstantInRowWords: 64 bytes hold half the spans of a
// frame (the median fills four words), and one path for them costs less than mispredicted
// branches on their lengths; longer ones add groups of three words first.
constexpr std::size_t kSpanWindowWords = 4;
constexpr std::size_t kSpanWindowBytes = 16 * kSpanWindowWords;

// kSpanWindowBytes ones, then as many zeros: the window from kSpanWindowBytes - n has ones in its
// first n bytes.
struct SpanWindowMask {
    alignas(16) std::uint8_t bytes[2 * kSpanWindowBytes];
    constexpr SpanWindowMask() : bytes{}
    {
        for (std::size_t i = 0; i < kSpanWindowBytes; ++i)
            bytes[i] = 255;
    }
};
inline constexpr SpanWindowMask kSpanWindowMask{};

inline void AddMaskedWord(__m128i* word, __m128i add, const __m128i* mask)
{
    _mm_store_si128(word, _mm_adds_epu8(_mm_load_si128(word), _mm_and_si128(add, _mm_loadu_si128(mask))));
}

// AddConstantInRow for a row of `rowPixels` pixels, by whole aligned 16-byte words of memory:
// the span is added in the words that hold it, with zero added to their other bytes, so a span
// of up to kSpanWindowBytes - 15 bytes at any start takes one path of straight-line code (no
// branch on its length), and no store is half covered by a later load of an overlapping span.
// The words stay within the row's pixels; where they would not (a span near a row end, a short
// row) the span takes AddConstantInRow.
// Always inlined: it runs once a span, and a call costs a fifth of it.
__attribute__((always_inline)) inline void AddConstantInRowWords(
    std::uint8_t* row, std::int32_t left, std::int32_t count, std::int32_t rowPixels,
    const ColorPattern& pattern)
{
    const std::size_t start = 3 * static_cast<std::size_t>(left);
    const std::size_t offset = (reinterpret_cast<std::uintptr_t>(row) + start) & 15;
    std::size_t end = offset + 3 * static_cast<std::size_t>(count);  // the span's end from its word
    // The words written end kSpanWindowBytes after the first, or, for a longer span, less than 48
    // bytes past its end: the groups of three words below leave the window 17 to 64 bytes.
    const std::size_t reach = end + 48 > kSpanWindowBytes ? end + 48 : kSpanWindowBytes;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(rowPixels);
    if (start < offset || start - offset + reach > rowBytes) {
        AddConstantInRow(row, left, count, rowPixels, pattern);
        return;
    }
    std::uint8_t* const q = row + (start - offset);  // the aligned word that holds the span's start
    // Word k of q takes the pattern's bytes from Color() + 16 k - offset on: zeros before the
    // span, then the colour from its blue. The pattern repeats every three words: word 3 is w3, word 4 is w1 again.
    __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() - offset));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() + 16 - offset));
    const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() + 32 - offset));
    const __m128i w3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.Color() + 48 - offset));
    __m128i* words = reinterpret_cast<__m128i*>(q);
    while (end > kSpanWindowBytes) {
        _mm_store_si128(words, _mm_adds_epu8(_mm_load_si128(words), w0));
        _mm_store_si128(words + 1, _mm_adds_epu8(_mm_load_si128(words + 1), w1));
        _mm_store_si128(words + 2, _mm_adds_epu8(_mm_load_si128(words + 2), w2));
        w0 = w3;
        words += 3;
        end -= 48;
    }
    // The window, each word masked to the span's end (written out: a loop is not unrolled at
    // every optimisation level).
    const __m128i* mask = reinterpret_cast<const __m128i*>(kSpanWindowMask.bytes + kSpanWindowBytes - end);
    static_assert(kSpanWindowWords == 4, "the window below has four words");
    AddMaskedWord(words, w0, mask);
    AddMaskedWord(words + 1, w1, mask + 1);
    AddMaskedWord(words + 2, w2, mask + 2);
    AddMaskedWord(words + 3, w3, mask + 3);
}

#else

inline void ZeroBytes(std::uint8_t* p, std::size_t bytes)
{
    std::memset(p, 0, bytes);
}

// Adds the pattern's colour to `count` pixels, walking the bytes in blocks of 48 so that the
// compiler can use whatever wide saturating adds the target has.
inline void AddConstant(std::uint8_t* p, std::int32_t count, const ColorPattern& pattern)
{
    const int kBlock = 48;
    const std::size_t bytes = 3 * static_cast<std::size_t>(count);
    const std::uint8_t* const color = pattern.Color();
    std::size_t i = 0;
    for (; i + kBlock <= bytes; i += kBlock) {
        for (int k = 0; k < kBlock; ++k) {
            const unsigned sum = p[i + k] + color[k];
            p[i + k] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
        }
    }
    for (int k = 0; i < bytes; ++i, ++k) {
        const unsigned sum = p[i] + color[k];
        p[i] = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
    }
}

inline void AddConstantInRow(std::uint8_t* row, std::int32_t left, std::int32_t count,
                             std::int32_t /*rowPixels*/, const ColorPattern& pattern)
{
    AddConstant(row + 3 * static_cast<std::size_t>(left), count, pattern);
}

inline void AddConstantInRowWords(std::uint8_t* row, std::int32_t left, std::int32_t count,
                                  std::int32_t rowPixels, const ColorPattern& pattern)
{
    AddConstantInRow(row, left, count, rowPixels, pattern);
}

#endif

}  // namespace tovan_fill
