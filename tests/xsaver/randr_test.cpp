// The root's picture after a RandR change has the root window's size, also when the output is
// rotated: then the server's RRScreenChangeNotify carries the unrotated sizes (width and height
// swapped for a quarter turn), after the root's ConfigureNotify with the real ones. No X server
// here rotates (Xvfb has no rotation, Xorg's dummy driver refuses it), so the saver is fed the
// events a rotation sends: the root really turned portrait, then the notify of a quarter turn.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>

#include "spiral/animation.h"
#include "spiral/spiral_state.h"
#include "xsaver/saver.h"
#include "xsaver/x_test_support.h"

namespace {

// Handles every event the saver has been sent so far.
bool HandlePending(Saver& saver)
{
    XSync(saver.display, False);
    while (XPending(saver.display) > 0) {
        XEvent event;
        XNextEvent(saver.display, &event);
        if (!HandleSaverEvent(saver, event))
            return false;
    }
    return true;
}

// The RRScreenChangeNotify of a screen turned by `rotation`, with the unrotated sizes the server
// puts in it.
XEvent RotationNotify(const Saver& saver, Rotation rotation, int unrotatedWidth, int unrotatedHeight)
{
    XEvent event = {};
    XRRScreenChangeNotifyEvent& change = reinterpret_cast<XRRScreenChangeNotifyEvent&>(event);
    change.type = saver.randrEventBase + RRScreenChangeNotify;
    change.display = saver.display;
    change.window = saver.window;
    change.root = saver.window;
    change.rotation = rotation;
    change.size_index = 0;
    change.width = unrotatedWidth;
    change.height = unrotatedHeight;
    change.mwidth = unrotatedWidth * 254 / 960;
    change.mheight = unrotatedHeight * 254 / 960;
    return event;
}

TEST(RootAfterRandr, ThePictureTakesTheRootsSizeNotTheNotifysUnrotatedOne)
{
    // Xvfb changes its screen only within the size it started with.
    XvfbServer xvfb("400x400x24");
    ASSERT_TRUE(xvfb.Ok());
    Display* other = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(other, nullptr);
    SaverOptions options;
    options.target = TargetKind::Root;
    options.display = xvfb.Name();
    options.haveSeed = true;
    options.seed = 3;
    Saver saver;
    ASSERT_EQ(InitSaver(options, nullptr, saver), 0);
    ASSERT_TRUE(saver.haveRandr);
    for (int i = 0; i < 10; ++i)
        DrawSaver(saver);
    ASSERT_EQ(PictureWidth(), 400);

    struct Turn {
        const char* name;
        Rotation rotation;
        int rootWidth, rootHeight;  // the root after the turn
    };
    for (const Turn t : {Turn{"left: portrait", RR_Rotate_90, 240, 320},
                         Turn{"back to normal", RR_Rotate_0, 320, 240},
                         Turn{"right: portrait", RR_Rotate_270, 200, 300}}) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(ResizeScreen(other, t.rootWidth, t.rootHeight));
        // The real events of the size change (the root's ConfigureNotify, and Xvfb's own notify).
        ASSERT_TRUE(HandlePending(saver));
        // Then the notify a rotated output sends, with the sizes of the unrotated screen.
        const bool quarter = t.rotation == RR_Rotate_90 || t.rotation == RR_Rotate_270;
        XEvent notify = RotationNotify(saver, t.rotation, quarter ? t.rootHeight : t.rootWidth,
                                       quarter ? t.rootWidth : t.rootHeight);
        ASSERT_TRUE(HandleSaverEvent(saver, notify));
        EXPECT_EQ(saver.presenter.image->width, t.rootWidth);
        EXPECT_EQ(saver.presenter.image->height, t.rootHeight);
        EXPECT_EQ(g_screenWidth, t.rootWidth);
        EXPECT_EQ(g_screenHeight, t.rootHeight);
        // And the saver goes on drawing at that size.
        DrawSaver(saver);
        EXPECT_EQ(PictureWidth(), t.rootWidth);
    }
    FreeSaver(saver);
    XCloseDisplay(other);
}

}  // namespace
