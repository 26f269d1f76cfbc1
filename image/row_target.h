#pragma once
// The two kinds of memory the row renderer writes, one picture row at a time, in the memory's own
// layout and at its picture scale. The renderer sums each row it visits in a small row buffer of
// blue, green, red bytes (the row's pixel 0 first, three bytes a pixel, readable up to the drawn
// width and 16 bytes more) and hands it over by one of two calls, one for each kind:
// - CRowTarget, memory that holds the whole picture (an X shared image, a wl_shm buffer, a 24-bit
//   picture): the runs of the row's changed blocks, each written once (DrawStateInto);
// - CAreaTarget, memory that holds only the damage, each rectangle on its own (the page's staging
//   buffer, put rectangle by rectangle): every pixel of each damage rectangle (DrawStateAreas).
#include <cstdint>

#include "image/frame.h"

class CBlockMask;

class CRowTarget {
public:
    virtual ~CRowTarget() = default;
    // Picture pixels left..right - 1 of picture row y (0 <= left < right <= the drawn width, 0 <=
    // y < the drawn height). A target clips what falls outside its own device extent.
    virtual void WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left,
                          std::int32_t right) = 0;
    // After the last row of a draw: whatever makes its writes visible to the next reader (a fence
    // of streamed stores).
    virtual void EndRows() {}
};

// One memory of a draw into several at once (the Wayland saver's outputs): its target and the mask
// of the last draw into it (null when it holds nothing known).
struct RowOutput {
    CRowTarget* target;
    const CBlockMask* held;
};

class CAreaTarget {
public:
    virtual ~CAreaTarget() = default;
    // The draw's areas (picture rectangles, disjoint: the frame's damage), before any row.
    virtual void BeginAreas(const DamageRect* areas, std::int32_t count) = 0;
    // Row y's part of area `area` (an index into BeginAreas' rectangles, whose rows include y).
    virtual void WriteAreaRow(std::int32_t area, std::int32_t y, const std::uint8_t* bgr) = 0;
    virtual void EndRows() {}
};
