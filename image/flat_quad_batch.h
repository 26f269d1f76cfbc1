#pragma once
// CFlatQuadBatch: many one-colour quadrilaterals drawn together, row by row from the top. Each
// row is cleared where asked and then gets the spans of every quadrilateral that crosses it, so a
// row's bytes are touched in one burst while they are in the cache, and every memory page of the
// picture once per frame instead of once per quadrilateral. The pixels are those of
// CDibImage::AddFlatQuad (and AddGouraudQuad with one colour) for each quadrilateral in any
// order: saturating adds of non-negative values give the same sum in every order.
#include <cstdint>
#include <vector>

#include "common/colorref.h"

class CBlockMask;
class CDibImage;

namespace tovan_fill {
struct FlatQuad;
}

class CFlatQuadBatch {
public:
    // Room for `capacity` quadrilaterals, allocated here once.
    explicit CFlatQuadBatch(std::int32_t capacity);
    ~CFlatQuadBatch();
    CFlatQuadBatch(const CFlatQuadBatch&) = delete;
    CFlatQuadBatch& operator=(const CFlatQuadBatch&) = delete;

    // Empties the batch for drawing into `image`, whose extent and storage must not change
    // until Draw.
    void Begin(const CDibImage& image);
    // Adds the quadrilateral as AddGouraudQuad's corners with `color` at all four. False when the
    // batch is full (the caller then draws it on its own).
    bool Add(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
             std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4, COLORREF color);
    // Draws every quadrilateral added since Begin. When `clear` is given, each row first has the
    // blocks `clear` marks set to black (within clear's extent, which lies within the image);
    // when `written` is given, every span drawn is marked in it.
    void Draw(CDibImage& image, const CBlockMask* clear, CBlockMask* written);

private:
    // A triangle crossing the current row: its two edges in use and what its row needs, copied
    // out of its FlatQuad so that a row's triangles are walked in one small dense array.
    struct ActiveTriangle;

    const CDibImage* target;
    std::vector<tovan_fill::FlatQuad> quads;
    std::vector<std::int32_t> order;   // quads by first row
    std::vector<std::int32_t> active;  // other quadrilaterals crossing the current row
    std::vector<ActiveTriangle> triangles;
    std::int32_t count;
};
