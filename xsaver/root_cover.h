#pragma once
// Whether the root window is covered: VisibilityNotify ignores a window's own subwindows, and every
// top-level window is a subwindow of the root, so the root is never "obscured" for it, even under
// a full-screen window. A saver on the root tells it instead from the root's children: covered
// while one of them that shows pixels (InputOutput) is mapped over all of the root. The children
// are queried once, then followed through the root's SubstructureNotify events, so nothing is
// asked of the server per tick.
#include <X11/Xlib.h>

#include <map>

class RootCover {
public:
    // Starts following the children of `root`, whose events the caller selects with
    // SubstructureNotifyMask (besides its own).
    void Watch(Display* display, Window root);
    // Takes an event about a child of the root; true when it was one (Covered may have changed).
    // The root's own ConfigureNotify is noted too, but left to the caller (false).
    bool Handle(const XEvent& event);
    bool Covered() const;

private:
    struct Child {
        int x = 0, y = 0, width = 0, height = 0, border = 0;
        bool mapped = false;
        bool shows = false;  // InputOutput: it hides what lies below it
    };
    void Add(Window window);

    Display* display = nullptr;
    Window root = 0;
    int rootWidth = 0, rootHeight = 0;
    std::map<Window, Child> children;
};
