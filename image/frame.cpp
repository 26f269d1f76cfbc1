/*
 * Merges two frames' marks into one set of blocks per row.
 */
#include "image/frame.h"

#include "image/block_mask.h"

std::int32_t FrameDamage::RowBlocks(std::int32_t y, std::uint64_t* words) const
{
    // Only `now` is measured, so `before` must share its extent for the reads below.
    if (now == nullptr || before == nullptr || y < 0 || y >= now->GetHeight() ||
        now->GetWordsPerRow() > MAX_DAMAGE_ROW_WORDS)
        return 0;
    const std::uint64_t* a = before->GetRow(y);
    const std::uint64_t* b = now->GetRow(y);
    const std::int32_t count = now->GetWordsPerRow();
    for (std::int32_t w = 0; w < count; ++w)
        words[w] = a[w] | b[w];
    return count;
}
