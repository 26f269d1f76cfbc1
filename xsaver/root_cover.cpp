/*
 * Keeps a map of the root's direct children, with their geometry and map state, and decides from
 * it whether a single one hides the whole root. Watch fills the map, Handle then edits it event by
 * event, and Covered reads memory alone. Add asks the server about one child, when it is first
 * listed, created, reparented to the root or mapped while unknown.
 */
#include "xsaver/root_cover.h"

#include "xsaver/x_errors.h"

void RootCover::Watch(Display* d, Window r)
{
    display = d;
    root = r;
    children.clear();
    XWindowAttributes attributes = {};
    if (XGetWindowAttributes(display, root, &attributes) != 0) {
        rootWidth = attributes.width;
        rootHeight = attributes.height;
    }
    Window rootReturn = 0, parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &list, &count) == 0)
        return;
    for (unsigned i = 0; i < count; ++i)
        Add(list[i]);
    if (list != nullptr)
        XFree(list);
}

void RootCover::Add(Window window)
{
    // A child may be gone again before we ask: then it covers nothing.
    BeginXErrorTrap(display);
    XWindowAttributes attributes = {};
    const Status ok = XGetWindowAttributes(display, window, &attributes);
    // Erasing also drops an entry that an earlier look at the same id left behind.
    if (EndXErrorTrap(display) != 0 || ok == 0) {
        children.erase(window);
        return;
    }
    Child& child = children[window];
    child.x = attributes.x;
    child.y = attributes.y;
    child.width = attributes.width;
    child.height = attributes.height;
    child.border = attributes.border_width;
    child.mapped = attributes.map_state != IsUnmapped;
    child.shows = attributes.c_class == InputOutput;
}

bool RootCover::Handle(const XEvent& event)
{
    if (display == nullptr)
        return false;
    switch (event.type) {
    case CreateNotify:
        if (event.xcreatewindow.parent != root)
            return false;
        Add(event.xcreatewindow.window);
        return true;
    case DestroyNotify:
        // The root's own structure events carry the root in both fields; they are not about a
        // child.
        if (event.xdestroywindow.event != root || event.xdestroywindow.window == root)
            return false;
        children.erase(event.xdestroywindow.window);
        return true;
    case MapNotify:
    case UnmapNotify: {
        const Window window = event.type == MapNotify ? event.xmap.window : event.xunmap.window;
        const Window from = event.type == MapNotify ? event.xmap.event : event.xunmap.event;
        if (from != root || window == root)
            return false;
        auto found = children.find(window);
        // Add reads the current map state itself; a known child needs only its flag changed,
        // without a round trip.
        if (found == children.end())
            Add(window);
        else
            found->second.mapped = event.type == MapNotify;
        return true;
    }
    case ConfigureNotify: {
        const XConfigureEvent& c = event.xconfigure;
        if (c.window == root) {
            rootWidth = c.width;
            rootHeight = c.height;
            return false;  // the root's own new size is the caller's
        }
        if (c.event != root)
            return false;
        auto found = children.find(c.window);
        // An unknown child is skipped: if it is mapped later, Add fetches its geometry then.
        if (found == children.end())
            return true;
        found->second.x = c.x;
        found->second.y = c.y;
        found->second.width = c.width;
        found->second.height = c.height;
        found->second.border = c.border_width;
        return true;
    }
    case ReparentNotify:
        if (event.xreparent.event != root)
            return false;
        // A window moved into another parent, such as a window manager's frame, stops being a
        // direct child; the frame is followed as a child of its own.
        if (event.xreparent.parent == root)
            Add(event.xreparent.window);
        else
            children.erase(event.xreparent.window);
        return true;
    case GravityNotify: {
        if (event.xgravity.event != root)
            return false;
        // Gravity moves a child when its parent is resized but keeps its size, so only the
        // position changes.
        auto found = children.find(event.xgravity.window);
        if (found != children.end()) {
            found->second.x = event.xgravity.x;
            found->second.y = event.xgravity.y;
        }
        return true;
    }
    case CirculateNotify:
        return event.xcirculate.event == root;  // the order does not change what covers
    default:
        return false;
    }
}

bool RootCover::Covered() const
{
    for (const auto& entry : children) {
        const Child& c = entry.second;
        // X places the outer corner of the border at x, and width leaves the border out, so it
        // counts twice: x -2, width 1920 and border 2 reach -2 + 1920 + 4 = 1922.
        const long right = static_cast<long>(c.x) + c.width + 2L * c.border;
        const long bottom = static_cast<long>(c.y) + c.height + 2L * c.border;
        // One child must span the root alone: two 960-wide windows side by side on a 1920-wide
        // root do not count as covering it.
        if (c.mapped && c.shows && c.x <= 0 && c.y <= 0 && right >= rootWidth && bottom >= rootHeight)
            return true;
    }
    return false;
}
