// The presenter puts exactly what it is given: the whole frame, or only the damaged rectangles of
// a new frame over the old picture, with MIT-SHM and with plain XPutImage, at 24 and 16 bits.
// Any damage the core reports is presented correctly when arbitrary rectangles are.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_noise.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "convert/picture_scale.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "xsaver/x_errors.h"
#include "xsaver/x_presenter.h"
#include "xsaver/x_test_support.h"

namespace {

// The frame as CaptureRgb would read it back from a screen with channels of these bits.
std::vector<std::uint8_t> ExpectedRgb(const CDibImage& frame, int redBits, int greenBits, int blueBits)
{
    const int bits[3] = {redBits, greenBits, blueBits};
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < frame.GetHeight(); ++y) {
        const std::uint8_t* row = frame.GetLinePtr(y);
        for (int x = 0; x < frame.GetWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int top = (1 << bits[c]) - 1;
                const int level = (row[3 * x + 2 - c] * top + 127) / 255;
                rgb.push_back(static_cast<std::uint8_t>(level * 255 / top));
            }
    }
    return rgb;
}

// A presenter for the test window, on the display's default visual, sized w x h, each pixel of
// its pictures a scale x scale block.
::testing::AssertionResult OpenTestPresenter(Display* display, Window window, int w, int h,
                                             FramePresenter& presenter, int scale = 1)
{
    const int screen = DefaultScreen(display);
    std::string error;
    if (!OpenPresenter(display, window, DefaultVisual(display, screen), DefaultDepth(display, screen),
                       presenter, error) ||
        !SizePresenter(presenter, w, h, scale, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// A frame of the picture whose damage is just these rectangles, with no row blocks.
Frame DamageOnly(const CDibImage& picture, const FrameDamage& damage)
{
    Frame frame;
    frame.picture = &picture;
    frame.whole = false;
    frame.damage = damage;
    return frame;
}

struct Screen {
    const char* name;
    const char* screen;
    std::vector<std::string> extra;
    bool shared;
    int redBits, greenBits, blueBits;
};

// The screens of the tests at a scale: room for a window of 641x481.
const Screen kScaledScreens[] = {
    {"24 bits, shared memory", "800x600x24", {}, true, 8, 8, 8},
    {"24 bits, XPutImage", "800x600x24", {"-extension", "MIT-SHM"}, false, 8, 8, 8},
    {"16 bits, shared memory", "800x600x16", {}, true, 5, 6, 5},
};

TEST(Presenter, PutsTheWholeFrameThenExactlyTheDamagedRectangles)
{
    const Screen screens[] = {
        {"24 bits, shared memory", "640x480x24", {}, true, 8, 8, 8},
        {"24 bits, XPutImage", "640x480x24", {"-extension", "MIT-SHM"}, false, 8, 8, 8},
        {"16 bits, shared memory", "640x480x16", {}, true, 5, 6, 5},
    };
    const int w = 157, h = 103;
    InstallXErrorHandlers();
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        XvfbServer xvfb(s.screen, s.extra);
        ASSERT_TRUE(xvfb.Ok());
        Display* display = XOpenDisplay(xvfb.Name().c_str());
        ASSERT_NE(display, nullptr);
        const Window window = MakeTestWindow(display, w, h);
        FramePresenter presenter;
        ASSERT_TRUE(OpenTestPresenter(display, window, w, h, presenter));
        EXPECT_EQ(presenter.imageShared, s.shared);

        CDibImage frame;
        ASSERT_EQ(frame.Create(w, h, 24), 1);
        FillNoise(frame, 1);
        PresentWholePicture(presenter, frame);
        std::vector<std::uint8_t> expected = ExpectedRgb(frame, s.redBits, s.greenBits, s.blueBits);
        ASSERT_EQ(DifferingPixels(CaptureRgb(display, window, w, h), expected), 0);

        // Rounds of new frames with rectangles at the corners and edges, odd sizes, a single
        // pixel, full rows and columns, and parts outside the picture (clipped).
        const std::vector<std::vector<DamageRect>> rounds = {
            {{0, 0, 1, 1}, {w - 1, h - 1, w, h}, {w - 1, 0, w, 1}, {0, h - 1, 1, h}},
            {{0, 0, w, 1}, {0, 5, 1, h}, {w - 3, 9, w, 40}, {13, 17, 50, 61}},
            {{70, 0, 71, h}, {0, 50, w, 51}, {-5, -5, 9, 9}, {w - 2, h - 2, w + 30, h + 30}},
            {},  // nothing changed
            {{0, 0, w, h}},
        };
        std::uint32_t seed = 2;
        for (const std::vector<DamageRect>& rects : rounds) {
            SCOPED_TRACE("round with " + std::to_string(rects.size()) + " rectangles");
            FillNoise(frame, seed++);
            const std::vector<std::uint8_t> next = ExpectedRgb(frame, s.redBits, s.greenBits, s.blueBits);
            FrameDamage damage = {};
            damage.count = static_cast<std::int32_t>(rects.size());
            for (std::size_t i = 0; i < rects.size(); ++i) {
                damage.rects[i] = rects[i];
                const DamageRect& r = rects[i];
                for (int y = r.top < 0 ? 0 : r.top; y < r.bottom && y < h; ++y)
                    for (int x = r.left < 0 ? 0 : r.left; x < r.right && x < w; ++x)
                        for (int c = 0; c < 3; ++c)
                            expected[3 * (y * w + x) + c] = next[3 * (y * w + x) + c];
            }
            PresentFrame(presenter, DamageOnly(frame, damage));
            // It waited for the server: the screen already shows it.
            EXPECT_EQ(DifferingPixels(CaptureRgb(display, window, w, h), expected), 0);
        }
        EXPECT_EQ(TakeXError(), 0);
        ClosePresenter(presenter);
        XCloseDisplay(display);
    }
}

// The core's own damage of its own frame, presented tick after tick, converts only the blocks
// its rows name: the screen still equals the frame after every tick, through a resize too.
TEST(Presenter, TheCoresDamageTickAfterTickKeepsTheScreenEqualToTheFrame)
{
    const Screen screens[] = {
        {"24 bits, shared memory", "640x480x24", {}, true, 8, 8, 8},
        {"16 bits, XPutImage", "640x480x16", {"-extension", "MIT-SHM"}, false, 5, 6, 5},
    };
    InstallXErrorHandlers();
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        XvfbServer xvfb(s.screen, s.extra);
        ASSERT_TRUE(xvfb.Ok());
        Display* display = XOpenDisplay(xvfb.Name().c_str());
        ASSERT_NE(display, nullptr);
        int w = 301, h = 223;
        const Window window = MakeTestWindow(display, 400, 300);
        FramePresenter presenter;
        ASSERT_TRUE(OpenTestPresenter(display, window, w, h, presenter));
        ASSERT_EQ(StartAnimation(w, h, 5), 1);
        PresentFrame(presenter, GetFrame());
        for (int tick = 1; tick <= 120; ++tick) {
            if (tick == 70) {  // a new size: the whole picture again
                w = 277;
                h = 251;
                ASSERT_EQ(ResizeAnimation(w, h), 1);
                std::string error;
                ASSERT_TRUE(SizePresenter(presenter, w, h, 1, error)) << error;
                PresentFrame(presenter, GetFrame());
            }
            PresentFrame(presenter, StepAndDrawFrame());
            if (tick % 10 == 0) {
                ASSERT_EQ(DifferingPixels(CaptureRgb(display, window, w, h),
                                          ExpectedRgb(g_frameImage, s.redBits, s.greenBits, s.blueBits)),
                          0)
                    << "tick " << tick;
            }
        }
        EXPECT_EQ(TakeXError(), 0);
        ClosePresenter(presenter);
        XCloseDisplay(display);
    }
}

// At scales 2 and 3, in a window whose last blocks are cut (641x481), with MIT-SHM and with
// XPutImage: the whole picture, then arbitrary damaged rectangles of new frames, then the core's
// own damage tick after tick through a resize, each time the screen equal to the frame with each
// pixel an s x s block.
TEST(Presenter, AtAScaleTheScreenIsTheFrameInBlocksAfterEveryPresent)
{
    InstallXErrorHandlers();
    for (const Screen& s : kScaledScreens) {
        XvfbServer xvfb(s.screen, s.extra);
        ASSERT_TRUE(xvfb.Ok());
        Display* display = XOpenDisplay(xvfb.Name().c_str());
        ASSERT_NE(display, nullptr);
        for (const int scale : {2, 3}) {
            SCOPED_TRACE(std::string(s.name) + ", scale " + std::to_string(scale));
            int w = 641, h = 481;
            int pw = (w + scale - 1) / scale, ph = (h + scale - 1) / scale;
            const Window window = MakeTestWindow(display, w, h);
            FramePresenter presenter;
            ASSERT_TRUE(OpenTestPresenter(display, window, w, h, presenter, scale));
            EXPECT_EQ(presenter.imageShared, s.shared);
            std::string error;
            const auto expectScreen = [&](const CDibImage& frame, const char* when) {
                ASSERT_EQ(DifferingPixels(CaptureRgb(display, window, w, h),
                                          ScaleRgb(ExpectedRgb(frame, s.redBits, s.greenBits, s.blueBits),
                                                   frame.GetWidth(), scale, w, h)),
                          0)
                    << when;
            };

            CDibImage frame;
            ASSERT_EQ(frame.Create(pw, ph, 24), 1);
            FillNoise(frame, 1);
            PresentWholePicture(presenter, frame);
            expectScreen(frame, "the whole picture");
            // New frames whose damage is only these rectangles: the rest of the screen keeps the
            // old frame's blocks.
            std::vector<std::uint8_t> before = CaptureRgb(display, window, w, h);
            const std::vector<DamageRect> rects = {{0, 0, 1, 1},          {pw - 1, ph - 1, pw, ph},
                                                   {pw - 3, 9, pw, 40},   {13, 17, 50, 61},
                                                   {-5, -5, 9, 9},        {pw - 2, ph - 2, pw + 30, ph + 30}};
            FillNoise(frame, 2);
            FrameDamage damage = {};
            damage.count = static_cast<std::int32_t>(rects.size());
            std::copy(rects.begin(), rects.end(), damage.rects);
            PresentFrame(presenter, DamageOnly(frame, damage));
            const std::vector<std::uint8_t> next =
                ScaleRgb(ExpectedRgb(frame, s.redBits, s.greenBits, s.blueBits), pw, scale, w, h);
            for (const DamageRect& r : rects)
                for (int y = std::max(r.top, 0) * scale; y < std::min(r.bottom * scale, h); ++y)
                    for (int x = std::max(r.left, 0) * scale; x < std::min(r.right * scale, w); ++x)
                        for (int c = 0; c < 3; ++c)
                            before[3 * (y * w + x) + c] = next[3 * (y * w + x) + c];
            EXPECT_EQ(DifferingPixels(CaptureRgb(display, window, w, h), before), 0) << "the rectangles";

            // The core's frames and their row blocks, through a resize (scale 2 only: the resize
            // is the same code at every scale).
            ASSERT_EQ(StartAnimation(pw, ph, 5), 1);
            PresentFrame(presenter, GetFrame());
            for (int tick = 1; tick <= (scale == 2 ? 120 : 60); ++tick) {
                if (tick == 70) {
                    w = 583;
                    h = 407;
                    pw = (w + scale - 1) / scale;
                    ph = (h + scale - 1) / scale;
                    ResizeTestWindow(display, window, w, h);
                    ASSERT_EQ(ResizeAnimation(pw, ph), 1);
                    ASSERT_TRUE(SizePresenter(presenter, w, h, scale, error)) << error;
                    PresentFrame(presenter, GetFrame());
                }
                PresentFrame(presenter, StepAndDrawFrame());
                if (tick % 10 == 0)
                    expectScreen(g_frameImage, ("tick " + std::to_string(tick)).c_str());
            }
            EXPECT_EQ(TakeXError(), 0);
            ClosePresenter(presenter);
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }
}

// The one pass: each tick drawn straight into the XImage (PresenterRowTarget) and only its damage
// put, tick after tick, at scales 1 and 2 (whose streamed stores are fenced before the put), with
// MIT-SHM and XPutImage, at 24 and 16 bits, through a resize and a new start in the same image:
// after every tick the window equals DrawSpiral's picture of the same state, each pixel an
// s x s block.
TEST(Presenter, TheOnePassKeepsTheWindowEqualToTheCoresPictureEveryTick)
{
    InstallXErrorHandlers();
    for (const Screen& s : kScaledScreens) {
        XvfbServer xvfb(s.screen, s.extra);
        ASSERT_TRUE(xvfb.Ok());
        Display* display = XOpenDisplay(xvfb.Name().c_str());
        ASSERT_NE(display, nullptr);
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(s.name) + ", scale " + std::to_string(scale));
            int w = 321, h = 241;
            const Window window = MakeTestWindow(display, w, h);
            FramePresenter presenter;
            ASSERT_TRUE(OpenTestPresenter(display, window, w, h, presenter, scale));
            EXPECT_EQ(presenter.imageShared, s.shared);
            std::string error;
            StartAnimationExtent(ScaledExtent(w, scale), ScaledExtent(h, scale), 12);
            PresentFrame(presenter, DrawWholeFrameInto(PresenterRowTarget(presenter)));
            CDibImage picture;
            for (int tick = 1; tick <= 60; ++tick) {
                if (tick == 30) {  // a new size: a new image, drawn whole once
                    w = 287;
                    h = 203;
                    ResizeTestWindow(display, window, w, h);
                    ResizeAnimationExtent(ScaledExtent(w, scale), ScaledExtent(h, scale));
                    ASSERT_TRUE(SizePresenter(presenter, w, h, scale, error)) << error;
                    PresentFrame(presenter, DrawWholeFrameInto(PresenterRowTarget(presenter)));
                }
                if (tick == 45)  // a new start in the same image: only what it changes is drawn
                    StartAnimationExtent(PictureWidth(), PictureHeight(), 13);
                const Frame& frame = StepAndDrawFrameInto(PresenterRowTarget(presenter));
                EXPECT_FALSE(frame.whole) << "tick " << tick;
                PresentFrame(presenter, frame);
                ASSERT_EQ(picture.Create(PictureWidth(), PictureHeight(), 24), 1);
                DrawSpiral(picture);
                ASSERT_EQ(DifferingPixels(CaptureRgb(display, window, w, h),
                                          ScaleRgb(ExpectedRgb(picture, s.redBits, s.greenBits, s.blueBits),
                                                   picture.GetWidth(), scale, w, h)),
                          0)
                    << "tick " << tick;
            }
            EXPECT_EQ(TakeXError(), 0);
            ClosePresenter(presenter);
            StopAnimation();
            XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }
}

}  // namespace

// From shared memory the presenter no longer waits for the server after each tick: the last put
// of a tick asks for one completion event, which the next tick takes before it writes the image
// again. Exactly one completion a tick (a put of many rectangles asks once), the presenter claims
// it and nothing else, and a tick whose completion was never read takes it itself.
TEST(Presenter, EachTickFromSharedMemoryEndsInOneCompletionThatThePresenterClaims)
{
    InstallXErrorHandlers();
    XvfbServer xvfb("640x480x24", {});
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    const int w = 200, h = 150;
    const Window window = MakeTestWindow(display, w, h);
    FramePresenter presenter;
    ASSERT_TRUE(OpenTestPresenter(display, window, w, h, presenter));
    ASSERT_TRUE(presenter.imageShared);
    CDibImage frame;
    ASSERT_EQ(frame.Create(w, h, 24), 1);
    FillNoise(frame, 3);
    FrameDamage damage = {};
    damage.count = 3;
    damage.rects[0] = {0, 0, 10, 10};
    damage.rects[1] = {50, 20, 90, 70};
    damage.rects[2] = {w - 5, h - 5, w + 20, h + 20};  // clipped, and still the last put

    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        if (tick == 0)
            PresentWholePicture(presenter, frame);
        else
            PresentFrame(presenter, DamageOnly(frame, damage));
        EXPECT_TRUE(presenter.serverReading);
        XSync(display, False);
        int completions = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            EXPECT_TRUE(HandlePresenterEvent(presenter, event)) << "event type " << event.type;
            ++completions;
        }
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(presenter.serverReading);
    }
    // Another client's kind of event is not the presenter's.
    XEvent other = {};
    other.type = Expose;
    EXPECT_FALSE(HandlePresenterEvent(presenter, other));

    // Ticks one after the other with nobody reading events: each takes the last one's completion.
    for (int tick = 0; tick < 5; ++tick)
        PresentFrame(presenter, DamageOnly(frame, damage));
    XSync(display, False);
    EXPECT_EQ(XPending(display), 1);  // only the last tick's
    EXPECT_EQ(TakeXError(), 0);
    ClosePresenter(presenter);
    EXPECT_EQ(XPending(display), 0);  // the end of the image took it too
    XCloseDisplay(display);
}
