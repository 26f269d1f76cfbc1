// What tovan shows, pixel for pixel: the frames of the core and of tovan-render, on a window the
// test made, on the root, on the window XSCREENSAVER_WINDOW names, and after a resize.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XShm.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core_frame.h"
#include "image/dib_image.h"
#include "render/png_read.h"
#include "temp_dir.h"
#include "spiral/animation.h"
#include "wait_until.h"
#include "xsaver/x_test_support.h"

namespace {

const int kWaitMs = 30000;

class XPicture : public ::testing::Test {
protected:
    void Start(const std::string& screen = "640x480x24", const std::vector<std::string>& extra = {})
    {
        xvfb_.reset(new XvfbServer(screen, extra));
        ASSERT_TRUE(xvfb_->Ok()) << "Xvfb did not start";
        display_ = XOpenDisplay(xvfb_->Name().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override
    {
        for (Child& c : children_)
            StopChild(c, SIGKILL, 5000);
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    Child& Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
    {
        children_.push_back(StartTovan(xvfb_->Name(), args, env));
        return children_.back();
    }
    // Asserts that `window` comes to show exactly `expected` while the saver runs.
    void ExpectPicture(Window window, int width, int height, const std::vector<std::uint8_t>& expected,
                       Child& child)
    {
        const std::vector<std::uint8_t> seen =
            WaitForPicture(display_, window, width, height, HashRgbBytes(expected), kWaitMs);
        EXPECT_EQ(DifferingPixels(seen, expected), 0)
            << "pixels differ; tovan " << (WaitExit(child, 0) ? "has ended: " : "runs: ")
            << ReadStderr(child);
    }

    std::unique_ptr<XvfbServer> xvfb_;
    Display* display_ = nullptr;
    std::deque<Child> children_;  // a deque: Run hands out references that must stay valid
};

int CountColour(const std::vector<std::uint8_t>& rgb, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    return n;
}

std::vector<std::uint8_t> RendererFrame(int width, int height, std::uint32_t seed, int frames)
{
    TempDir dir;
    const std::string path = dir / "frame.png";
    const std::string command = std::string(TOVAN_RENDER_EXE) + " --size " + std::to_string(width) +
                                "x" + std::to_string(height) + " --seed " + std::to_string(seed) +
                                " --frames " + std::to_string(frames) + " --out " + path;
    if (std::system(command.c_str()) != 0)
        return {};
    const RgbPicture picture = ReadPng(path);
    if (!picture.ok || picture.width != width || picture.height != height)
        return {};
    return picture.rgb;
}

TEST_F(XPicture, WindowIdShowsTheRenderersFrameWithSharedMemory)
{
    Start();
    ASSERT_TRUE(XShmQueryExtension(display_));
    struct Case {
        int width, height;
        std::uint32_t seed;
        int frames;
    };
    for (const Case c : {Case{320, 240, 11, 40}, Case{201, 157, 1234567, 23}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<std::uint8_t> expected = RendererFrame(c.width, c.height, c.seed, c.frames);
        ASSERT_FALSE(expected.empty()) << "tovan-render failed";
        // Not a trivial picture: fresh triangles in their first colour are on it.
        ASSERT_GT(CountColour(expected, 240, 240, 80), 0);
        const Window window = MakeTestWindow(display_, c.width, c.height);
        Child& child = Run({"-window-id", HexId(window), "-seed", std::to_string(c.seed), "-frames",
                            std::to_string(c.frames), "-delay", "5000"});
        ExpectPicture(window, c.width, c.height, expected, child);
        // It drew through one shared segment, already marked for removal.
        EXPECT_EQ(SegmentsCreatedBy(child.pid), 1);
        EXPECT_EQ(SegmentsCreatedBy(child.pid, true), 0);
        StopChild(child, SIGTERM, 5000);
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        XDestroyWindow(display_, window);
    }
}

TEST_F(XPicture, WithoutSharedMemoryPutImageShowsTheSameFrame)
{
    Start("640x480x24", {"-extension", "MIT-SHM"});
    ASSERT_FALSE(XShmQueryExtension(display_));
    const Window window = MakeTestWindow(display_, 201, 157);
    Child& child = Run({"-window-id", std::to_string(window), "-seed", "99", "-frames", "30",
                        "-delay", "5000"});
    ExpectPicture(window, 201, 157, RendererFrame(201, 157, 99, 30), child);
    EXPECT_EQ(SegmentsCreatedBy(child.pid), 0);
}

TEST_F(XPicture, A16BitScreenShowsTheFrameAtItsPrecision)
{
    Start("640x480x16");
    const Window window = MakeTestWindow(display_, 160, 120);
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    ASSERT_EQ(visual->red_mask, 0xF800u);  // the 565 layout this case is about
    // Each channel at the level of its 5 or 6 bits nearest to it, read back as CaptureRgb reads.
    std::vector<std::uint8_t> expected = CoreFrameRgb(160, 120, 5, 35);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int top = i % 3 == 1 ? 63 : 31;
        const int level = static_cast<int>(expected[i] * top / 255.0 + 0.5);
        expected[i] = static_cast<std::uint8_t>(level * 255 / top);
    }
    Child& child = Run({"-window-id", HexId(window), "-seed", "5", "-frames", "35", "-delay", "5000"});
    ExpectPicture(window, 160, 120, expected, child);
}

// The core's picture when the window went from size A to size B after `before` of `frames` steps:
// the animation goes on, only its extent changes.
std::uint64_t ResizedFrameHash(int wa, int ha, int wb, int hb, std::uint32_t seed, int before,
                               int frames)
{
    RenderCoreFrame(wa, ha, seed, before);
    ResizeCoreFrame(wb, hb);
    for (int i = before; i < frames; ++i)
        StepCoreFrame();
    return HashImage(g_frameImage);
}

TEST_F(XPicture, AfterAResizeThePictureHasTheNewSizeAndTheAnimationGoesOn)
{
    Start();
    struct Case {
        const char* name;
        int wa, ha, wb, hb;
    };
    const int frames = 80;
    const std::uint32_t seed = 4242;
    for (const Case c : {Case{"shrink", 320, 240, 201, 157}, Case{"grow", 201, 157, 333, 250}}) {
        SCOPED_TRACE(c.name);
        // The frames before the resize, to see how far it has come.
        std::vector<std::uint64_t> early;
        StartCoreFrame(c.wa, c.ha, seed);
        for (int i = 0; i < frames / 2; ++i) {
            StepCoreFrame();
            early.push_back(HashImage(g_frameImage));
        }
        const Window window = MakeTestWindow(display_, c.wa, c.ha);
        Child& child = Run({"-window-id", HexId(window), "-seed", std::to_string(seed), "-frames",
                            std::to_string(frames), "-delay", "40000"});
        // Wait until it shows one of frames 3 to 40, then resize.
        int shown = -1;
        WaitUntil(15s, [&] {
            const std::uint64_t h = HashRgbBytes(CaptureRgb(display_, window, c.wa, c.ha));
            for (int i = 2; i < frames / 2; ++i)
                if (early[i] == h)
                    shown = i + 1;
            return shown >= 0;
        }, 5ms);
        ASSERT_GT(shown, 0) << "never saw the animation before the resize: " << ReadStderr(child);
        ResizeTestWindow(display_, window, c.wb, c.hb);
        // Once the last frame is stepped the picture holds still: take it then.
        std::vector<std::uint8_t> final = CaptureRgb(display_, window, c.wb, c.hb);
        int still = 0;  // captures in a row the same, 50 ms apart
        WaitUntil(30s, [&] {
            std::vector<std::uint8_t> now = CaptureRgb(display_, window, c.wb, c.hb);
            still = now == final ? still + 1 : 0;
            final.swap(now);
            return still >= 20;
        }, 50ms);
        // The resize reached it after some frame from the one seen on: find which.
        int resizedAfter = -1;
        const std::uint64_t finalHash = HashRgbBytes(final);
        for (int before = shown; before <= frames && resizedAfter < 0; ++before)
            if (ResizedFrameHash(c.wa, c.ha, c.wb, c.hb, seed, before, frames) == finalHash)
                resizedAfter = before;
        ASSERT_GT(resizedAfter, 0) << "the resized window does not show the animation gone on at its new size";
        EXPECT_LT(resizedAfter, frames) << "no frame was stepped at the new size";
        // The segment of the old size is gone; one of the new size is in use.
        EXPECT_EQ(SegmentsCreatedBy(child.pid), 1);
        StopChild(child, SIGTERM, 5000);
        XDestroyWindow(display_, window);
    }
}

TEST_F(XPicture, RootShowsTheFrameAndFollowsARandrResize)
{
    Start("320x240x24");
    const Window root = DefaultRootWindow(display_);
    const int frames = 60;
    Child& child = Run({"-root", "-seed", "808", "-frames", std::to_string(frames), "-delay", "5000"});
    ExpectPicture(root, 320, 240, RendererFrame(320, 240, 808, frames), child);
    ASSERT_TRUE(ResizeScreen(display_, 200, 150));
    // All frames were stepped before the resize: the same state, drawn at the new extent.
    RenderCoreFrame(320, 240, 808, frames);
    ResizeCoreFrame(200, 150);
    const std::vector<std::uint8_t> seen =
        WaitForPicture(display_, root, 200, 150, HashImage(g_frameImage), kWaitMs);
    EXPECT_EQ(HashRgbBytes(seen), HashImage(g_frameImage)) << ReadStderr(child);
}

TEST_F(XPicture, XscreensaverWindowIsDrawnOnInsteadOfTheRoot)
{
    Start();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-root"}, std::vector<std::string>{"--root"},
          std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "no window option" : args[0]);
        const Window window = MakeTestWindow(display_, 240, 180);
        std::vector<std::string> all = args;
        for (const char* a : {"-seed", "31", "-frames", "25", "-delay", "5000"})
            all.push_back(a);
        Child& child = Run(all, {{"XSCREENSAVER_WINDOW", HexId(window)}});
        ExpectPicture(window, 240, 180, CoreFrameRgb(240, 180, 31, 25), child);
        // The root beside the window stays black: nothing was drawn on it.
        const std::vector<std::uint8_t> root =
            CaptureRgb(display_, DefaultRootWindow(display_), 640, 480);
        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 240; x < 640; ++x)
                lit += root[3 * (y * 640 + x)] != 0 || root[3 * (y * 640 + x) + 1] != 0;
        EXPECT_EQ(lit, 0);
        StopChild(child, SIGTERM, 5000);
        XDestroyWindow(display_, window);
    }
}

TEST_F(XPicture, ThePreviewAsTheSettingsDialogStartsItDrawsOnItsWindow)
{
    Start();
    // xscreensaver-settings runs "tovan -root --window-id ID" for its preview pane: the window
    // wins over the root, whatever the order.
    for (const bool idFirst : {false, true}) {
        SCOPED_TRACE(idFirst ? "--window-id ID -root" : "-root --window-id ID");
        const Window window = MakeTestWindow(display_, 200, 150);
        std::vector<std::string> args = {"-root", "--window-id", HexId(window)};
        if (idFirst)
            args = {"--window-id", HexId(window), "-root"};
        for (const char* a : {"-seed", "17", "-frames", "30", "-delay", "5000"})
            args.push_back(a);
        Child& child = Run(args);
        ExpectPicture(window, 200, 150, CoreFrameRgb(200, 150, 17, 30), child);
        const std::vector<std::uint8_t> root =
            CaptureRgb(display_, DefaultRootWindow(display_), 640, 480);
        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                lit += (x >= 200 || y >= 150) && (root[3 * (y * 640 + x)] != 0 ||
                                                  root[3 * (y * 640 + x) + 1] != 0);
        EXPECT_EQ(lit, 0) << "it drew on the root";
        EXPECT_FALSE(WaitExit(child, 0)) << ReadStderr(child);
        StopChild(child, SIGTERM, 5000);
        XDestroyWindow(display_, window);
    }
}

TEST_F(XPicture, OnAForeignWindowItTakesNoInputAndGrabsNothing)
{
    Start();
    // The owner has ButtonPress, which only one client may select: tovan must not ask for it
    // too (the server would refuse) and must select no other input either.
    const long ownerMask = ButtonPressMask;
    const Window window = MakeTestWindow(display_, 200, 150, ownerMask);
    Child& child = Run({"-window-id", HexId(window), "-seed", "3", "-frames", "20", "-delay", "5000"});
    ExpectPicture(window, 200, 150, CoreFrameRgb(200, 150, 3, 20), child);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
    const long theirs = attributes.all_event_masks & ~attributes.your_event_mask;
    const long input = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       PointerMotionMask | ButtonMotionMask | EnterWindowMask | LeaveWindowMask |
                       FocusChangeMask;
    EXPECT_EQ(theirs & input, 0) << std::hex << "tovan selected 0x" << theirs;
    EXPECT_EQ(XGrabKeyboard(display_, window, False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XGrabPointer(display_, window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(display_, CurrentTime);
    XUngrabPointer(display_, CurrentTime);
    EXPECT_FALSE(WaitExit(child, 0)) << ReadStderr(child);
}

TEST_F(XPicture, AnUncoveredPictureIsPaintedAgainAfterTheLastFrame)
{
    Start("640x480x24", {"-bs"});  // no backing store: uncovered parts come back only if repainted
    const Window window = MakeTestWindow(display_, 300, 200);
    const std::vector<std::uint8_t> expected = CoreFrameRgb(300, 200, 21, 30);
    Child& child = Run({"-window-id", HexId(window), "-seed", "21", "-frames", "30", "-delay", "5000"});
    ExpectPicture(window, 300, 200, expected, child);
    // Cover most of it with a black window, then take that away: no tick will come to redraw.
    const Window cover = MakeTestWindow(display_, 250, 150);
    XDestroyWindow(display_, cover);
    XSync(display_, False);
    ExpectPicture(window, 300, 200, expected, child);
}

// The desktop's resources as xrdb -merge leaves them on the root, read by a client that opens the
// display afterwards.
void SetResources(Display* display, const std::string& resources)
{
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    XSync(display, False);
}

// At a scale the window shows the core's frame at the window's size divided by the scale (rounded
// up), each pixel an s x s block from the top-left corner, the last blocks cut at the edges:
// -scale 2 and 3 on an odd window, and auto from the desktop's Xft.dpi (none set, 96, 144 and
// 168 and 192 dots per inch), also on a 641x481 window with -scale auto.
TEST_F(XPicture, AtAScaleTheWindowShowsTheCoresFrameInBlocks)
{
    Start("800x600x24");
    struct Case {
        const char* name;
        const char* resources;  // null: none set
        std::vector<std::string> args;
        int width, height, scale;
    };
    const Case cases[] = {
        {"-scale 2, cut blocks", nullptr, {"-scale", "2"}, 641, 481, 2},
        {"-scale 3, cut blocks", nullptr, {"-scale", "3"}, 641, 481, 3},
        {"--scale 2 over a desktop at 96 dpi", "Xft.dpi:\t96\n", {"--scale", "2"}, 320, 240, 2},
        {"-scale 1 over a desktop at 192 dpi", "Xft.dpi:\t192\n", {"-scale", "1"}, 320, 240, 1},
        {"auto, no resources", nullptr, {"-scale", "auto"}, 320, 240, 1},
        {"auto, no Xft.dpi", "Xcursor.size:\t24\n", {}, 320, 240, 1},
        {"auto at 96 dpi", "Xft.dpi:\t96\n", {}, 320, 240, 1},
        {"auto at 144 dpi", "Xft.dpi:\t144\n", {"-scale", "auto"}, 320, 240, 1},
        {"auto at 168 dpi", "Xft.dpi:\t168\n", {}, 320, 240, 2},
        {"auto at 192 dpi, cut blocks", "Xcursor.size:\t48\nXft.dpi:\t192\n", {"-scale", "auto"}, 641, 481, 2},
        {"auto at 288 dpi", "Xft.dpi:\t288\n", {}, 320, 240, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resources != nullptr) {
            SetResources(display_, c.resources);
        } else {
            XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
            XSync(display_, False);
        }
        const Window window = MakeTestWindow(display_, c.width, c.height);
        std::vector<std::string> args = {"-window-id", HexId(window), "-seed", "6", "-frames", "40",
                                         "-delay", "5000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child& child = Run(args);
        const std::vector<std::uint8_t> expected =
            ScaledCoreFrameRgb(c.width, c.height, c.scale, 6, 40);
        ASSERT_GT(CountColour(expected, 240, 240, 80), 0);
        ExpectPicture(window, c.width, c.height, expected, child);
        StopChild(child, SIGTERM, 5000);
        XDestroyWindow(display_, window);
    }
}

// At scale 2 on the root: a RandR resize gives the animation gone on at the new size divided by
// two, shown in blocks.
TEST_F(XPicture, AtScale2TheRootFollowsARandrResize)
{
    Start("320x240x24");
    const Window root = DefaultRootWindow(display_);
    const int frames = 60;
    Child& child = Run({"-root", "-scale", "2", "-seed", "808", "-frames", std::to_string(frames),
                        "-delay", "5000"});
    ExpectPicture(root, 320, 240, ScaledCoreFrameRgb(320, 240, 2, 808, frames), child);
    ASSERT_TRUE(ResizeScreen(display_, 201, 151));
    RenderCoreFrame(160, 120, 808, frames);
    ResizeCoreFrame(101, 76);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 101; ++x)
            for (int c = 2; c >= 0; --c)
                rgb.push_back(g_frameImage.GetLinePtr(y)[3 * x + c]);
    ExpectPicture(root, 201, 151, ScaleRgb(rgb, 101, 2, 201, 151), child);
}

// At scale 2, a window resize by a pixel that keeps the picture's extent shows its last blocks,
// cut before, whole.
TEST_F(XPicture, AtScale2AWindowOneLargerShowsItsCutBlocksWhole)
{
    Start();
    // A window of 301x201, then 302x202: the same 151x101 picture.
    const Window window = MakeTestWindow(display_, 301, 201);
    Child& own = Run({"-window-id", HexId(window), "-scale", "2", "-seed", "9", "-frames", "30",
                      "-delay", "5000"});
    const std::vector<std::uint8_t> still = ScaledCoreFrameRgb(302, 202, 2, 9, 30);
    ExpectPicture(window, 301, 201, ScaledCoreFrameRgb(301, 201, 2, 9, 30), own);
    ResizeTestWindow(display_, window, 302, 202);
    ExpectPicture(window, 302, 202, still, own);
}

TEST_F(XPicture, TheWindowGoingAwayEndsItQuietly)
{
    Start();
    const Window window = MakeTestWindow(display_, 200, 150);
    Child& child = Run({"-window-id", HexId(window), "-delay", "5000"});
    // Until it is drawing.
    WaitUntil(30s, [&] { return SegmentsCreatedBy(child.pid) != 0; }, 10ms);
    XDestroyWindow(display_, window);
    XSync(display_, False);
    ASSERT_TRUE(WaitExit(child, 10000));
    EXPECT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << ReadStderr(child);
    EXPECT_EQ(ReadStderr(child), "");
}

}  // namespace
