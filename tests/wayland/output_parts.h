#pragma once
// An output's part of one picture, and the device pixels it must show: shared by the Wayland
// tests that grab each output with grim and hold it against the core's frame.
#include <cstddef>
#include <cstdint>
#include <vector>

// An output's part of the picture: its device pixels (the size grim gives), where they start in
// the picture's device space and the block a picture pixel takes there.
struct Part {
    const char* output;
    int x, y;  // device pixel (0, 0) of the output is (x, y) in that space
    int width, height, block;
    // The columns the saver's buffer covers, when fewer than the output's (0: all): a logical
    // size rounded down leaves the compositor's black beyond them. There sway's pixman
    // transform (the viewport's 1365 / 910 times the output's 1 / 1.5) also samples some rows a
    // hair off and blends them: such a pixel lies between its own and the one above or below.
    int drawnWidth = 0;
};

// The device pixels `part` shows of an RGB picture `pictureWidth` wide: device pixel (X, Y) shows
// picture pixel ((x + X) / block, (y + Y) / block).
inline std::vector<std::uint8_t> PartRgb(const std::vector<std::uint8_t>& picture, int pictureWidth,
                                         const Part& part)
{
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(part.width) * part.height * 3);
    const std::uint8_t black[3] = {0, 0, 0};
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) {
            if (part.drawnWidth > 0 && x >= part.drawnWidth) {
                out.insert(out.end(), black, black + 3);
                continue;
            }
            const std::size_t at = (static_cast<std::size_t>((part.y + y) / part.block) *
                                        pictureWidth +
                                    (part.x + x) / part.block) *
                                   3;
            out.insert(out.end(), picture.begin() + static_cast<std::ptrdiff_t>(at),
                       picture.begin() + static_cast<std::ptrdiff_t>(at + 3));
        }
    return out;
}
