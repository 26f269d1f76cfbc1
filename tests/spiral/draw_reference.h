#pragma once
// A plain reference of the frame drawing, kept apart from the optimised code it checks: the
// picture is cleared over the whole screen extent, and every live triangle is scan-converted row
// by row with the quadrilateral's rules and added pixel by pixel, channel by channel with a
// ceiling of 255. Its bytes are laid out as CDibImage's: bottom-up rows of blue, green, red,
// padded to 4 bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/dib_image.h"
#include "spiral/spiral_state.h"

struct ReferencePicture {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> bytes;

    void Create(int w, int h)
    {
        width = w;
        height = h;
        stride = ((w * 24 + 31) / 32) * 4;
        bytes.assign(static_cast<std::size_t>(stride) * h, 0);
    }
    std::uint8_t* Pixel(int x, int y) { return &bytes[static_cast<std::size_t>(height - 1 - y) * stride + 3 * x]; }
    bool Equals(const CDibImage& image) const
    {
        return image.GetWidth() == width && image.GetHeight() == height && image.GetStride() == stride &&
               std::memcmp(image.GetBits(), bytes.data(), bytes.size()) == 0;
    }
    void CopyFrom(const CDibImage& image)
    {
        Create(image.GetWidth(), image.GetHeight());
        std::memcpy(bytes.data(), image.GetBits(), bytes.size());
    }

    void Add(int x, int y, int red, int green, int blue)
    {
        std::uint8_t* p = Pixel(x, y);
        const int sums[3] = {p[0] + blue, p[1] + green, p[2] + red};
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(sums[c] > 255 ? 255 : sums[c]);
    }

    // The span from column x0 with colour c0 to column x1 with colour c1 (channels red, green,
    // blue), clipped, each pixel's colour from the ramp formula with the product first.
    void AddSpan(std::int64_t x0, std::int64_t x1, int y, const int c0[3], const int c1[3])
    {
        if (y < 0 || y >= height)
            return;
        const std::int64_t lo = x0 < x1 ? x0 : x1;
        const std::int64_t hi = x0 < x1 ? x1 : x0;
        for (std::int64_t x = lo < 0 ? 0 : lo; x <= hi && x < width; ++x) {
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = x0 == x1 ? (c0[c] + c1[c]) / 2
                                  : static_cast<int>(c0[c] + ((c1[c] - c0[c]) * (x - x0)) / (x1 - x0));
            Add(static_cast<int>(x), y, rgb[0], rgb[1], rgb[2]);
        }
    }

    // The quadrilateral with one colour at every corner (coordinates as the animation makes
    // them: within a few hundred pixels of the picture).
    void AddQuad(const std::int64_t xs[4], const std::int64_t ys[4], const int rgb[3])
    {
        std::int64_t minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
        for (int i = 1; i < 4; ++i) {
            minX = xs[i] < minX ? xs[i] : minX;
            maxX = xs[i] > maxX ? xs[i] : maxX;
            minY = ys[i] < minY ? ys[i] : minY;
            maxY = ys[i] > maxY ? ys[i] : maxY;
        }
        if (minY >= height || maxY < 0 || minX >= width || maxX < 0)
            return;
        for (std::int64_t y = minY < 0 ? 0 : minY; y <= maxY && y < height; ++y) {
            std::int64_t left = 2147483647, right = -2147483647;
            for (int e = 0; e < 4; ++e) {
                const int a = e, b = (e + 1) % 4;
                if (ys[a] == ys[b] || (y - ys[b]) * (y - ys[a]) > 0)
                    continue;
                const std::int64_t crossing = xs[a] + ((xs[b] - xs[a]) * (y - ys[a])) / (ys[b] - ys[a]);
                if (crossing < left)
                    left = crossing;
                if (crossing > right)
                    right = crossing;
            }
            if (left <= right)
                AddSpan(left, right, static_cast<int>(y), rgb, rgb);
        }
    }

    // The frame: the screen extent cleared (the rectangle between (0, 0) and (w - 1, h - 1),
    // both included, clipped), then every live particle in slot order.
    void Draw(int screenWidth, int screenHeight)
    {
        const int rows[2] = {0, screenHeight - 1}, cols[2] = {0, screenWidth - 1};
        const int top = rows[0] < rows[1] ? rows[0] : rows[1], bottom = rows[0] < rows[1] ? rows[1] : rows[0];
        const int left = cols[0] < cols[1] ? cols[0] : cols[1], right = cols[0] < cols[1] ? cols[1] : cols[0];
        for (int y = top < 0 ? 0 : top; y <= bottom && y < height; ++y)
            for (int x = left < 0 ? 0 : left; x <= right && x < width; ++x)
                std::memset(Pixel(x, y), 0, 3);
        for (const Particle& p : g_particles) {
            if (p.live != 1)
                continue;
            const std::int64_t xs[4] = {p.x1, p.x2, p.x3, p.x3};
            const std::int64_t ys[4] = {p.y1, p.y2, p.y3, p.y3};
            const int rgb[3] = {p.red & 255, p.green & 255, p.blue & 255};
            AddQuad(xs, ys, rgb);
        }
    }
};
