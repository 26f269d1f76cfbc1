// RenderFrame on a memory device context: one step, and the frame copied unscaled with the image's
// row 0 on top and its bytes read as blue, green, red; the whole frame first after a start and
// after a new extent, then only the damage; and the presentation of given rectangles.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/random15.h"
#include "convert/picture_scale.h"
#include "core_frame.h"
#include "frame_hash.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "scaled_frame.h"
#include "shell/render_frame.h"
#include "shell/saver_globals.h"
#include "spiral/animation.h"
#include "spiral/spiral_state.h"
#include "test_support.h"

namespace {

// The picture scale, for a scope; 1 again after it, as the shell starts.
class ScopedPictureScale {
public:
    explicit ScopedPictureScale(int scale) { g_pictureScale = scale; }
    ~ScopedPictureScale() { g_pictureScale = 1; }
};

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
    void Whiten() { std::memset(bits_, 0xFF, Stride() * height_); }
    // Whether pixel (x, y) holds the image's pixel (x, y), or at a picture scale the image's pixel
    // whose block covers (x, y).
    bool ShowsImageAt(int x, int y, int scale = 1) const
    {
        const std::uint8_t* shown = Row(y) + 3 * x;
        return std::memcmp(shown, ScaledPixel(g_frameImage, scale, x, y), 3) == 0;
    }
    bool WhiteAt(int x, int y) const
    {
        const std::uint8_t* shown = Row(y) + 3 * x;
        return shown[0] == 0xFF && shown[1] == 0xFF && shown[2] == 0xFF;
    }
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
        ASSERT_EQ(StartCoreFrame(c.width, c.height, c.seed, g_frameMemory), 1);
        Canvas canvas(c.width + 3, c.height + 2);
        for (int i = 0; i < 12; ++i)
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
    ASSERT_EQ(StartCoreFrame(160, 120, 11, g_frameMemory), 1);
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
    ASSERT_EQ(StartCoreFrame(64, 48, 3, g_frameMemory), 1);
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

// Every pixel of the image different from its neighbours on each axis and never white, so that a
// rectangle shown one row or column off, or upside down, cannot pass.
void PaintPattern()
{
    for (int y = 0; y < g_frameImage.GetHeight(); ++y) {
        std::uint8_t* row = g_frameImage.GetLinePtr(y);
        for (int x = 0; x < g_frameImage.GetWidth(); ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 3 % 250);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 5 % 250);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) % 250);
        }
    }
}

bool Inside(const std::vector<DamageRect>& rects, int x, int y)
{
    for (const DamageRect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// The rectangles, and nothing else, show the image at their own places; outside the picture the
// canvas stays as it was. Rectangles reaching past the picture are clipped to it.
TEST(RenderFrameTest, PresentsEachGivenRectangleAtItsPlace)
{
    const struct {
        const char* name;
        int width, height;
        std::vector<DamageRect> rects;
    } cases[] = {
        {"none", 37, 23, {}},
        {"whole", 37, 23, {{0, 0, 37, 23}}},
        {"one inside", 37, 23, {{5, 4, 17, 9}}},
        {"the four corner pixels", 37, 23, {{0, 0, 1, 1}, {36, 0, 37, 1}, {0, 22, 1, 23}, {36, 22, 37, 23}}},
        {"top and bottom rows, left and right columns", 201, 77,
         {{0, 0, 201, 1}, {0, 76, 201, 77}, {0, 1, 1, 76}, {200, 1, 201, 76}}},
        {"many small", 201, 77,
         {{3, 3, 9, 5}, {100, 10, 150, 60}, {10, 70, 11, 77}, {160, 0, 200, 2}, {20, 30, 21, 31},
          {50, 40, 90, 41}}},
        {"bands of full rows", 33, 301, {{0, 0, 33, 10}, {0, 150, 33, 151}, {0, 290, 33, 301}}},
        {"crossing every edge", 37, 23, {{-5, -3, 4, 2}, {30, 20, 60, 40}, {-10, 10, 3, 12}}},
        {"wholly outside or empty", 37, 23, {{40, 0, 50, 5}, {0, -9, 5, -1}, {10, 10, 10, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(StartCoreFrame(c.width, c.height, 1, g_frameMemory), 1);
        PaintPattern();
        Canvas canvas(c.width + 4, c.height + 3);
        PresentFrameRects(canvas.dc(), g_frameImage, c.rects.data(), static_cast<int>(c.rects.size()));
        GdiFlush();
        int wrong = 0;
        for (int y = 0; y < c.height + 3; ++y) {
            for (int x = 0; x < c.width + 4; ++x) {
                const bool inPicture = x < c.width && y < c.height;
                const bool ok = inPicture && Inside(c.rects, x, y) ? canvas.ShowsImageAt(x, y)
                                                                    : canvas.WhiteAt(x, y);
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// At a picture scale each picture pixel of the rectangles is a block of that many device pixels
// on each axis, and nothing else is drawn. The canvas is the device area, its last blocks cut
// where the area ends (or not cut, where it is a whole number of blocks).
TEST(RenderFrameTest, PresentsEachGivenRectangleAsBlocksOfThePictureScale)
{
    const std::vector<DamageRect> corners = {{0, 0, 1, 1}, {18, 0, 19, 1}, {0, 11, 1, 12},
                                             {18, 11, 19, 12}};
    const struct {
        const char* name;
        int scale;
        int deviceWidth, deviceHeight;
        std::vector<DamageRect> rects;
    } cases[] = {
        {"scale 2, whole, last blocks cut", 2, 37, 23, {{0, 0, 19, 12}}},
        {"scale 2, whole, no block cut", 2, 38, 24, {{0, 0, 19, 12}}},
        {"scale 2, the four corner pixels", 2, 37, 23, corners},
        {"scale 2, crossing every edge", 2, 37, 23, {{-5, -3, 4, 2}, {15, 10, 60, 40}}},
        {"scale 2, many small", 2, 37, 23,
         {{3, 3, 9, 5}, {10, 1, 11, 11}, {12, 6, 19, 7}, {0, 8, 2, 12}}},
        {"scale 3, whole, last blocks cut", 3, 37, 23, {{0, 0, 13, 8}}},
        {"scale 3, a band and a column", 3, 37, 23, {{0, 2, 13, 4}, {12, 0, 13, 8}}},
        {"scale 3, one inside", 3, 37, 23, {{5, 4, 9, 6}}},
        {"scale 8, whole, last blocks cut", 8, 37, 23, {{0, 0, 5, 3}}},
        {"scale 8, the last pixel", 8, 37, 23, {{4, 2, 5, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedPictureScale scale(c.scale);
        const int width = ScaledExtent(c.deviceWidth, c.scale);
        const int height = ScaledExtent(c.deviceHeight, c.scale);
        ASSERT_EQ(StartCoreFrame(width, height, 1, g_frameMemory), 1);
        PaintPattern();
        Canvas canvas(c.deviceWidth, c.deviceHeight);
        PresentFrameRects(canvas.dc(), g_frameImage, c.rects.data(),
                          static_cast<int>(c.rects.size()));
        GdiFlush();
        int wrong = 0;
        for (int y = 0; y < c.deviceHeight; ++y) {
            for (int x = 0; x < c.deviceWidth; ++x) {
                const bool ok = Inside(c.rects, x / c.scale, y / c.scale)
                                    ? canvas.ShowsImageAt(x, y, c.scale)
                                    : canvas.WhiteAt(x, y);
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "device pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RenderFrameTest, PresentsNothingFromAnImageOfAnotherExtent)
{
    ASSERT_EQ(StartCoreFrame(40, 30, 2, g_frameMemory), 1);
    PaintPattern();
    g_screenWidth = 41;  // the header would describe rows longer than the image's
    Canvas canvas(48, 36);
    const DamageRect whole = {0, 0, 41, 30};
    PresentFrameRects(canvas.dc(), g_frameImage, &whole, 1);
    PresentWholeFrame(canvas.dc(), g_frameImage);
    GdiFlush();
    bool white = true;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 48; ++x)
            white = white && canvas.WhiteAt(x, y);
    EXPECT_TRUE(white);
}

// A run of ticks through extents and new windows. With `whiten` the canvas is whitened before each
// tick, so every pixel the tick shows is seen: the whole picture on the first tick of a window
// (a new start) and on the first after a new extent, else exactly the frame's damage. Without it the canvas
// keeps what earlier ticks showed and after every tick equals the core's frame, pixel for pixel.
// At a picture scale the canvas is the device area (the sizes below), the picture its extent in
// blocks; at scales 2 and 3 the 97x61 area cuts its last blocks.
void RunTicks(bool whiten, int scale)
{
    const struct {
        const char* name;
        int width, height;  // device pixels
        bool newWindow;
    } steps[] = {
        {"new window 160x120", 160, 120, true},
        {"new extent 97x61", 97, 61, false},
        {"new extent 160x120", 160, 120, false},
        {"new window at the same extent", 160, 120, true},
    };
    const ScopedPictureScale scaled(scale);
    unsigned seed = 21;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.name) + ", scale " + std::to_string(scale));
        const int width = ScaledExtent(step.width, scale);
        const int height = ScaledExtent(step.height, scale);
        if (step.newWindow)
            ASSERT_EQ(StartCoreFrame(width, height, seed++, g_frameMemory), 1);
        else
            ASSERT_EQ(ResizeCoreFrame(width, height, g_frameMemory), 1);
        Canvas canvas(step.width, step.height);
        for (int tick = 0; tick < 60; ++tick) {
            SCOPED_TRACE("tick " + std::to_string(tick));
            if (whiten)
                canvas.Whiten();
            RenderFrame(canvas.dc());
            GdiFlush();
            const FrameDamage& damage = g_frameDamage;
            const std::vector<DamageRect> rects(damage.rects, damage.rects + damage.count);
            int wrong = 0;
            for (int y = 0; y < step.height; ++y) {
                for (int x = 0; x < step.width; ++x) {
                    const bool shown =
                        !whiten || tick == 0 || Inside(rects, x / scale, y / scale);
                    if (!(shown ? canvas.ShowsImageAt(x, y, scale) : canvas.WhiteAt(x, y)))
                        ++wrong;
                }
            }
            ASSERT_EQ(wrong, 0);
        }
    }
}

TEST(RenderFrameTest, AfterEveryTickTheCanvasEqualsTheFrame)
{
    for (int scale : {1, 2, 3})
        RunTicks(false, scale);
}

TEST(RenderFrameTest, ShowsTheWholeFrameFirstThenOnlyTheDamage)
{
    for (int scale : {1, 2, 3})
        RunTicks(true, scale);
}

}  // namespace
