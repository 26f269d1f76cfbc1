#pragma once
// CBlockMask: which 16-pixel blocks of each row of a picture an operation wrote. The drawing of a
// frame marks what it writes, so that the next frame clears only those blocks and the frontends
// present only the blocks that two frames wrote.
#include <cstddef>
#include <cstdint>
#include <vector>

class CBlockMask {
public:
    static const std::int32_t BLOCK_SHIFT = 4;  // blocks of 16 pixels: 48 bytes, three SSE words
    static const std::int32_t BLOCK_PIXELS = 1 << BLOCK_SHIFT;

    CBlockMask();

    // A mask for a width x height picture, nothing marked. Storage is made only when the extent
    // grows, so a frame at an unchanged extent allocates nothing.
    void SetExtent(std::int32_t width, std::int32_t height);
    // Nothing marked. Its cost follows the rows that were marked.
    void Clear();
    // Marks the blocks that hold columns left..right of row y; clipped to the picture.
    void Mark(std::int32_t y, std::int32_t left, std::int32_t right)
    {
        if (y < 0 || y >= height || left > right || right < 0 || left >= width)
            return;
        MarkBlocks(RowsToMark(y, y), left < 0 ? 0 : left, right >= width ? width - 1 : right);
    }

    // For a caller that marks spans of rows first..last (0 <= first <= last < height): row
    // first's words, with those rows noted as marked; row y's are GetWordsPerRow() * (y - first)
    // words on.
    std::uint64_t* RowsToMark(std::int32_t first, std::int32_t last)
    {
        if (firstMarked > lastMarked) {
            firstMarked = first;
            lastMarked = last;
        }
        firstMarked = first < firstMarked ? first : firstMarked;
        lastMarked = last > lastMarked ? last : lastMarked;
        return &words[static_cast<std::size_t>(first) * wordsPerRow];
    }
    // Marks the blocks of columns left..right (0 <= left <= right < width) in a row's words.
    static void MarkBlocks(std::uint64_t* row, std::int32_t left, std::int32_t right)
    {
        const std::int32_t b0 = left >> BLOCK_SHIFT;
        const std::int32_t b1 = right >> BLOCK_SHIFT;
        const std::uint64_t from = ~0ull << (b0 & 63);         // blocks b0 and above in its word
        const std::uint64_t upTo = ~0ull >> (63 - (b1 & 63));  // blocks b1 and below in its word
        if ((b0 >> 6) == (b1 >> 6))
            row[b0 >> 6] |= from & upTo;
        else
            MarkAcrossWords(row, b0, b1);
    }

    std::int32_t GetWidth() const { return width; }
    std::int32_t GetHeight() const { return height; }
    std::int32_t GetBlocksPerRow() const { return blocksPerRow; }
    std::int32_t GetWordsPerRow() const { return wordsPerRow; }
    // Rows firstMarked..lastMarked hold every mark (none when firstMarked > lastMarked).
    std::int32_t GetFirstMarkedRow() const { return firstMarked; }
    std::int32_t GetLastMarkedRow() const { return lastMarked; }
    // Bit b of word b / 64 is block b (columns 16 b .. 16 b + 15). 0 <= y < height.
    const std::uint64_t* GetRow(std::int32_t y) const { return &words[static_cast<std::size_t>(y) * wordsPerRow]; }

    // Calls visit(firstBlock, endBlock) for every run of set blocks of a row of `words` words,
    // left to right; endBlock is one past the run's last block.
    template <typename Visit>
    static void ForEachRun(const std::uint64_t* row, std::int32_t words, Visit&& visit)
    {
        std::int32_t open = -1;  // first block of a run that reaches the end of the last word
        for (std::int32_t w = 0; w < words; ++w) {
            std::uint64_t bits = row[w];
            const std::int32_t base = 64 * w;
            if (open >= 0) {
                if (bits == ~0ull)
                    continue;
                const int ones = __builtin_ctzll(~bits);
                visit(open, base + ones);
                open = -1;
                bits &= ~0ull << ones;
            }
            while (bits != 0) {
                const int start = __builtin_ctzll(bits);
                const std::uint64_t filled = bits | ((1ull << start) - 1);
                if (filled == ~0ull) {
                    open = base + start;
                    break;
                }
                const int end = __builtin_ctzll(~filled);
                visit(base + start, base + end);
                bits &= ~0ull << end;
            }
        }
        if (open >= 0)
            visit(open, 64 * words);
    }

private:
    static void MarkAcrossWords(std::uint64_t* row, std::int32_t b0, std::int32_t b1);

    std::vector<std::uint64_t> words;
    std::int32_t width;
    std::int32_t height;
    std::int32_t blocksPerRow;
    std::int32_t wordsPerRow;
    std::int32_t firstMarked;
    std::int32_t lastMarked;
};
