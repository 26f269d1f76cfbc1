// RenderFrame on a memory device context: one step, and the whole frame copied unscaled with the
// image's row 0 on top and its bytes read as blue, green, red.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "common/random15.h"
#include "core_frame.h"
#include "frame_hash.h"
#include "image/dib_image.h"
#include "shell/render_frame.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"
#include "test_support.h"

namespace {

// A top-down 24-bit DIB section, white, selected into a memory context.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        std::memset(bits_, 0xFF, Stride() * height);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    int Stride() const { return (width_ * 3 + 3) & ~3; }
    const std::uint8_t* Row(int y) const { return static_cast<const std::uint8_t*>(bits_) + y * Stride(); }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    void* bits_;
};

TEST(RenderFrameTest, CopiesTheSteppedFrameUnscaledToTheTopLeftCorner)
{
    // Widths whose rows need padding, and a canvas larger than the picture.
    const struct {
        int width, height;
        unsigned seed;
    } cases[] = {{201, 77, 5}, {200, 150, 6}, {33, 301, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(StartAnimation(c.width, c.height, c.seed), 1);
        for (int i = 0; i < 11; ++i)
            StepAndDrawFrame();
        Canvas canvas(c.width + 3, c.height + 2);
        RenderFrame(canvas.dc());
        GdiFlush();
        std::uint64_t shown = kHashStart;
        bool outsideUntouched = true;
        for (int y = 0; y < c.height + 2; ++y) {
            const std::uint8_t* row = canvas.Row(y);
            for (int x = 0; x < c.width + 3; ++x) {
                if (x < c.width && y < c.height)
                    shown = HashRgb(shown, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                else if (row[3 * x] != 0xFF || row[3 * x + 1] != 0xFF || row[3 * x + 2] != 0xFF)
                    outsideUntouched = false;
            }
        }
        EXPECT_EQ(shown, HashImage(RenderCoreFrame(c.width, c.height, c.seed, 12)));
        EXPECT_TRUE(outsideUntouched);
    }
}

TEST(RenderFrameTest, FreshTrianglesShowInPaleYellow)
{
    // Somewhere in a frame with live triangles there is a pixel of exactly red 240, green 240,
    // blue 80: the copy reads the image's bytes as blue, green, red.
    ASSERT_EQ(StartAnimation(160, 120, 11), 1);
    Canvas canvas(160, 120);
    bool found = false;
    for (int frame = 0; frame < 40 && !found; ++frame) {
        RenderFrame(canvas.dc());
        GdiFlush();
        for (int y = 0; y < 120 && !found; ++y)
            for (int x = 0; x < 160 && !found; ++x)
                found = canvas.Row(y)[3 * x] == 80 && canvas.Row(y)[3 * x + 1] == 240 &&
                        canvas.Row(y)[3 * x + 2] == 240;
    }
    EXPECT_TRUE(found);
}

TEST(RenderFrameTest, WithoutImageStorageTheAnimationAdvancesAndNothingIsDrawn)
{
    ASSERT_EQ(StartAnimation(64, 48, 3), 1);
    g_frameImage.Destroy();
    Canvas canvas(64, 48);
    for (int i = 0; i < 30; ++i)
        RenderFrame(canvas.dc());
    GdiFlush();
    bool white = true;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            white = white && canvas.Row(y)[x] == 0xFF;
    EXPECT_TRUE(white);
    int live = 0;
    for (const Particle& p : g_particles)
        live += p.live;
    EXPECT_GT(live, 0) << "the steps ran";
}

}  // namespace
