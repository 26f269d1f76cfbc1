#pragma once
// The frame's damage: the part of g_frameImage that may differ from the picture it held before the
// last tick (what the previous frame drew plus what this one drew), as a few disjoint rectangles,
// so that a frontend presents only those instead of the whole screen.
#include <cstdint>

// A rectangle of the picture, in picture coordinates (y = 0 is the top row): columns left to
// right - 1 and rows top to bottom - 1. Always inside the picture and never empty.
struct DamageRect {
    std::int32_t left, top, right, bottom;
};

const int MAX_DAMAGE_RECTS = 64;

struct FrameDamage {
    std::int32_t count;  // 0 when nothing changed
    DamageRect rects[MAX_DAMAGE_RECTS];
};

// The damage of the last StepAndDrawFrame, StartAnimation or ResizeAnimation; after the latter two
// it is the whole picture.
const FrameDamage& GetFrameDamage();
