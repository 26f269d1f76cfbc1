/*
 * Sizes, clears and fills a bitmap with one bit per block, each row padded to whole 64-bit words.
 * Clear wipes only rows firstMarked..lastMarked, so bits set without RowsToMark would survive it.
 */
#include "image/block_mask.h"

#include <cstring>

CBlockMask::CBlockMask()
    : width(0), height(0), blocksPerRow(0), wordsPerRow(0), firstMarked(0), lastMarked(-1)
{
}

void CBlockMask::SetExtent(std::int32_t newWidth, std::int32_t newHeight)
{
    if (newWidth < 1 || newHeight < 1) {
        newWidth = 0;
        newHeight = 0;
    }
    width = newWidth;
    height = newHeight;
    // Rounded up, in 64 bits because width + 15 may pass INT32_MAX: 100 pixels give 7 blocks.
    blocksPerRow = static_cast<std::int32_t>((static_cast<std::int64_t>(width) + BLOCK_PIXELS - 1) >> BLOCK_SHIFT);
    wordsPerRow = (blocksPerRow + 63) / 64;
    const std::size_t size = static_cast<std::size_t>(wordsPerRow) * static_cast<std::size_t>(height);
    if (words.size() < size)
        words.resize(size);
    // Old marks may lie anywhere once wordsPerRow changes, so every word in use is zeroed.
    if (size > 0)  // an empty mask may have no storage at all
        std::memset(words.data(), 0, size * sizeof(std::uint64_t));
    firstMarked = 0;
    lastMarked = -1;
}

void CBlockMask::Clear()
{
    if (firstMarked <= lastMarked) {
        const std::size_t begin = static_cast<std::size_t>(firstMarked) * wordsPerRow;
        const std::size_t rows = static_cast<std::size_t>(lastMarked - firstMarked + 1);
        std::memset(&words[begin], 0, rows * wordsPerRow * sizeof(std::uint64_t));
    }
    firstMarked = 0;
    lastMarked = -1;
}

// Needs b0 and b1 in different words. Blocks 60..130 set bits 60..63 of word 0, all of word 1 and
// bits 0..2 of word 2.
void CBlockMask::MarkAcrossWords(std::uint64_t* row, std::int32_t b0, std::int32_t b1)
{
    const std::int32_t w0 = b0 >> 6;
    const std::int32_t w1 = b1 >> 6;
    row[w0] |= ~0ull << (b0 & 63);
    for (std::int32_t w = w0 + 1; w < w1; ++w)
        row[w] = ~0ull;
    row[w1] |= ~0ull >> (63 - (b1 & 63));
}
