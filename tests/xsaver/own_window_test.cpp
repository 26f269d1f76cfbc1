// tovan in a window of its own: titled "Screen Saver", showing the frames, closed by the window
// manager's close or by q, Q or Escape with status 0, and by nothing else.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/wait.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "wait_until.h"
#include "xsaver/x_test_support.h"

namespace {

// The top-level window titled "Screen Saver", once it is mapped (0 until then).
Window FindSaverWindow(Display* display)
{
    Window root, parent;
    // Stays null when the root has no children, so the XFree at the end is skipped for an empty
    // list.
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            // IsViewable holds only when the window and its ancestors are mapped. A window that
            // has its title but is not yet mapped gives 0, so a polling caller tries again.
            if (std::string(name) == "Screen Saver" &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            // Xlib allocates the name, so it is freed on each turn, whether or not the title
            // matched.
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

enum class Close { DeleteWindow, Key };

// One way of asking the window to close and whether it must work. key and state are read only for
// Close::Key; an empty windowOption starts the program without a window option.
struct CloseCase {
    const char* name;
    std::vector<std::string> windowOption;
    Close how;
    KeySym key;
    unsigned state;
    bool closes;
};

void SendClose(Display* display, Window window, const CloseCase& c)
{
    XEvent event = {};
    if (c.how == Close::DeleteWindow) {
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        // Format 32 makes Xlib read the data as longs, hence data.l and the cast of the atom.
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server sends the event to the client that created the
        // window, whatever that client selected.
        XSendEvent(display, window, False, NoEventMask, &event);
    } else {
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        // Key events carry a keycode, not a keysym, so it is looked up in this server's keymap.
        // "Q" is therefore the keycode of q with ShiftMask in the state.
        event.xkey.keycode = XKeysymToKeycode(display, c.key);
        event.xkey.state = c.state;
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &event);
    }
    // Flushes the event to the server before the caller starts its timed wait for the exit.
    XSync(display, False);
}

TEST(OwnWindow, ShowsTheFramesAndClosesOnlyWhenAsked)
{
    const CloseCase cases[] = {
        {"window manager's close", {"-window"}, Close::DeleteWindow, 0, 0, true},
        {"q", {"--window"}, Close::Key, XK_q, 0, true},
        {"Q", {"-window"}, Close::Key, XK_q, ShiftMask, true},
        {"Escape, own window by default", {}, Close::Key, XK_Escape, 0, true},
        {"another key", {"-window"}, Close::Key, XK_a, 0, false},
        {"space", {"-window"}, Close::Key, XK_space, 0, false},
    };
    XvfbServer xvfb("800x600x24");
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    // Size, seed and frame count must match the window size asserted below and the arguments 77
    // and 15 given to each child.
    const std::vector<std::uint8_t> expected = CoreFrameRgb(640, 480, 77, 15);
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.windowOption;
        for (const char* a : {"-seed", "77", "-frames", "15", "-delay", "5000"})
            args.push_back(a);
        Child child = StartTovan(xvfb.Name(), args);
        Window window = 0;
        WaitUntil(20s, [&] { return (window = FindSaverWindow(display)) != 0; }, 10ms);
        ASSERT_NE(window, 0u) << "no mapped window titled Screen Saver: " << ReadStderr(child);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        ASSERT_EQ(attributes.width, 640);
        ASSERT_EQ(attributes.height, 480);
        const std::vector<std::uint8_t> seen =
            WaitForPicture(display, window, 640, 480, HashRgbBytes(expected), 30000);
        EXPECT_EQ(DifferingPixels(seen, expected), 0);
        // Sent only once the final picture was awaited, so an exit that follows is not mistaken
        // for one during startup.
        SendClose(display, window, c);
        if (c.closes) {
            ASSERT_TRUE(WaitExit(child, 10000)) << "still running";
            EXPECT_TRUE(WIFEXITED(child.status));
            EXPECT_EQ(WEXITSTATUS(child.status), 0);
            EXPECT_EQ(ReadStderr(child), "");
        } else {
            EXPECT_FALSE(WaitExit(child, 500)) << "ended on a key that should not close it";
        }
        // Ends the children that rightly stayed open.
        StopChild(child, SIGKILL, 5000);
        // All cases share one server, and it drops a dead client's window in its own time. Without
        // this wait the next case could find the old window by its title.
        WaitUntil(5s, [&] { return FindSaverWindow(display) == 0; }, 10ms);
    }
    XCloseDisplay(display);
}

}  // namespace
