#pragma once
// The row renderer's target in wl_shm's XRGB8888 (blue, green, red, then an unused byte written
// as 0xff, byte by byte in memory): one rectangle of a device space in which device pixel (X, Y)
// shows picture pixel (X / scale, Y / scale), as each output's buffer holds its part of the one
// picture. The memory is the rectangle alone; its device pixel (0, 0) is the space's
// (originX, originY). Each changed picture pixel is written once, as the device pixels of it that
// fall in the rectangle, four bytes at a time with no channel tables. The unused byte is all ones,
// as an opaque alpha would be: weston copies it as it is into its output, whose screenshots (and
// any reader that takes that byte for alpha) show a zero byte as transparent, black.
#include <cstdint>
#include <vector>

#include "image/row_target.h"

class CXrgb8888Target : public CRowTarget {
public:
    CXrgb8888Target();
    // Binds the target to `dest`, width x height device pixels, rows `destStride` bytes apart,
    // showing the rectangle at (originX, originY) of the device space at a scale of 1 to
    // MAX_PICTURE_SCALE.
    void Bind(std::uint8_t* dest, int destStride, int width, int height, int originX, int originY,
              int scale);
    // No memory: writes nothing.
    void Unbind();
    void WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left, std::int32_t right) override;
    void EndRows() override;

private:
    std::uint8_t* dest;
    int stride, width, height, originX, originY, scale;
    std::vector<std::uint32_t> line;  // a device row's pixels where they are not written straight
};
