// The presenter puts what the row renderer drew into its image: the damage between two draws, or
// the whole image, with MIT-SHM and with plain XPutImage, at 24 and 16 bits and at scales.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core_frame.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "convert/picture_scale.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"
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

// The one pass: each tick drawn straight into the XImage (PresenterRowTarget) and only its damage
// put, tick after tick, at scales 1 and 2 (whose streamed stores are fenced before the put), with
// MIT-SHM and XPutImage, at 24 and 16 bits, through a resize and a new start in the same image:
// after every tick the window equals the plain reference's picture of the same state, each pixel
// an s x s block.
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
            StartAnimation(ScaledExtent(w, scale), ScaledExtent(h, scale), 12);
            DrawnMemory masks;  // what the XImage holds
            FrameDamage damage;
            auto draw = [&]() {
                DrawStateInto(PresenterRowTarget(presenter), masks.Held(), masks.drawn);
                DamageBetweenDraws(masks.Held(), masks.drawn, damage);
                masks.Keep();
                PresentDamage(presenter, damage);
            };
            draw();
            CDibImage picture;
            for (int tick = 1; tick <= 60; ++tick) {
                if (tick == 30) {  // a new size: a new image, drawn whole once
                    w = 287;
                    h = 203;
                    ResizeTestWindow(display, window, w, h);
                    ResizeAnimation(ScaledExtent(w, scale), ScaledExtent(h, scale));
                    ASSERT_TRUE(SizePresenter(presenter, w, h, scale, error)) << error;
                    masks.Forget();
                    draw();
                }
                if (tick == 45)  // a new start in the same image: only what it changes is drawn
                    StartAnimation(PictureWidth(), PictureHeight(), 13);
                StepSpiral();
                EXPECT_TRUE(masks.known) << "tick " << tick;
                draw();
                ASSERT_EQ(picture.Create(PictureWidth(), PictureHeight(), 24), 1);
                DrawReferencePicture(picture);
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
    FrameDamage damage = {};
    damage.count = 3;
    damage.rects[0] = {0, 0, 10, 10};
    damage.rects[1] = {50, 20, 90, 70};
    damage.rects[2] = {w - 5, h - 5, w + 20, h + 20};  // clipped, and still the last put

    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        if (tick == 0)
            PresentImage(presenter);
        else
            PresentDamage(presenter, damage);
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
        PresentDamage(presenter, damage);
    XSync(display, False);
    EXPECT_EQ(XPending(display), 1);  // only the last tick's
    EXPECT_EQ(TakeXError(), 0);
    ClosePresenter(presenter);
    EXPECT_EQ(XPending(display), 0);  // the end of the image took it too
    XCloseDisplay(display);
}
