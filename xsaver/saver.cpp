#include "xsaver/saver.h"

#include "common/shown_value.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "saver/fresh_seed.h"
#include "spiral/animation.h"
#include "spiral/spiral_step.h"
#include "xsaver/desktop_scale.h"
#include "xsaver/picture_size.h"
#include "xsaver/x_errors.h"

namespace {

const int kOwnWindowWidth = 640;
const int kOwnWindowHeight = 480;
const char kTitle[] = "Screen Saver";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tovan: %s\n", message.c_str());
    return 1;
}

std::string WindowName(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// A TrueColor visual for our own window: the default one when it is TrueColor, else the deepest
// TrueColor visual the screen has.
bool PickVisual(Display* display, int screen, XVisualInfo& chosen)
{
    Visual* standard = DefaultVisual(display, screen);
    XVisualInfo wanted = {};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (list[i].visual == standard) {
            chosen = list[i];
            found = true;
            break;
        }
        if (!found || list[i].depth > chosen.depth) {
            chosen = list[i];
            found = true;
        }
    }
    if (list != nullptr)
        XFree(list);
    return found;
}

int CreateOwnWindow(Saver& saver, XVisualInfo& visual)
{
    Display* display = saver.display;
    const int screen = DefaultScreen(display);
    if (!PickVisual(display, screen, visual))
        return Fail("the display has no TrueColor visual to draw with");
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes = {};
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask | CWColormap;
    attributes.background_pixel = 0;  // black in every TrueColor visual
    attributes.border_pixel = 0;
    attributes.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask | VisibilityChangeMask;
    if (visual.visual == DefaultVisual(display, screen))
        attributes.colormap = DefaultColormap(display, screen);
    else
        attributes.colormap = saver.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
    saver.window = XCreateWindow(display, root, 0, 0, kOwnWindowWidth, kOwnWindowHeight, 0,
                                 visual.depth, InputOutput, visual.visual, mask, &attributes);
    saver.ownWindow = true;
    saver.mapped = false;  // until its MapNotify

    XStoreName(display, saver.window, kTitle);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, saver.window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(kTitle),
                    static_cast<int>(std::strlen(kTitle)));
    char resName[] = "tovan";
    char resClass[] = "Tovan";
    XClassHint hint = {resName, resClass};
    XSetClassHint(display, saver.window, &hint);
    saver.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    saver.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, saver.window, &saver.wmDeleteWindow, 1);
    XMapWindow(display, saver.window);
    return 0;
}

// A window someone else made: we only watch its size and its exposures. No input, no grabs, and
// never ButtonPress, which only one client may select and which belongs to its owner.
int UseForeignWindow(Saver& saver, Window window, XWindowAttributes& attributes)
{
    BeginXErrorTrap(saver.display);
    const Status ok = XGetWindowAttributes(saver.display, window, &attributes);
    if (EndXErrorTrap(saver.display) != 0 || ok == 0)
        return Fail("window " + WindowName(window) + " does not exist");
    if (attributes.c_class == InputOnly)
        return Fail("window " + WindowName(window) + " is input-only: it cannot show a picture");
    saver.window = window;
    BeginXErrorTrap(saver.display);
    XSelectInput(saver.display, window, StructureNotifyMask | ExposureMask | VisibilityChangeMask);
    if (EndXErrorTrap(saver.display) != 0)
        return Fail("cannot watch window " + WindowName(window));
    return 0;
}

void WatchRandr(Saver& saver)
{
    int errorBase = 0;
    if (!XRRQueryExtension(saver.display, &saver.randrEventBase, &errorBase))
        return;
    saver.haveRandr = true;
    XRRSelectInput(saver.display, saver.window, RRScreenChangeNotifyMask);
}

bool IsCloseKey(XKeyEvent& key)
{
    char text[8];
    KeySym sym = NoSymbol;
    XLookupString(&key, text, sizeof text, &sym, nullptr);
    return sym == XK_q || sym == XK_Q || sym == XK_Escape;
}

}  // namespace

namespace {

// The state as it is drawn into the presenter's image with the mask of its last draw, and, when
// `present`, the damage between the two draws put on the window.
void DrawImage(Saver& saver, bool present)
{
    DrawnMemory& memory = saver.memory;
    DrawStateInto(PresenterRowTarget(saver.presenter), memory.Held(), memory.drawn);
    DamageBetweenDraws(memory.Held(), memory.drawn, saver.damage);
    memory.Keep();
    if (present)
        PresentDamage(saver.presenter, saver.damage);
}

}  // namespace

int InitSaver(const SaverOptions& options, const char* environmentWindow, Saver& saver)
{
    DrawTarget target;
    std::string error;
    if (!ChooseDrawTarget(options, environmentWindow, target, error))
        return Fail(error);

    const char* name = options.display.empty() ? nullptr : options.display.c_str();
    if (name == nullptr && (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0'))
        return Fail("no display: DISPLAY is not set (or give -display NAME)");
    InstallXErrorHandlers();
    saver.display = XOpenDisplay(name);
    if (saver.display == nullptr)
        return Fail("cannot open display '" + ShownValue(XDisplayName(name)) + "'");

    XWindowAttributes attributes = {};
    int status = 0;
    if (target.ownWindow) {
        XVisualInfo visual = {};
        status = CreateOwnWindow(saver, visual);
        if (status == 0)
            XGetWindowAttributes(saver.display, saver.window, &attributes);
    } else {
        const Window window = target.root ? DefaultRootWindow(saver.display) : target.windowId;
        status = UseForeignWindow(saver, window, attributes);
        saver.rootWindow = status == 0 && attributes.root == window;
    }
    if (status != 0)
        return status;
    if (saver.rootWindow) {
        WatchRandr(saver);
        // Its children's maps and moves tell whether one covers it; selected before they are
        // asked for, so that no change falls between.
        XSelectInput(saver.display, saver.window,
                     StructureNotifyMask | ExposureMask | VisibilityChangeMask | SubstructureNotifyMask);
        saver.cover.Watch(saver.display, saver.window);
        saver.obscured = saver.cover.Covered();
    }

    if (!OpenPresenter(saver.display, saver.window, attributes.visual, attributes.depth,
                       saver.presenter, error))
        return Fail(error);
    const std::uint32_t seed = StartSeed(options.haveSeed, options.seed);
    saver.scale = options.scale != 0 ? options.scale : DesktopPictureScale(saver.display);
    const int w = attributes.width, h = attributes.height, s = saver.scale;
    error = WindowTooLargeMessage(w, h, s);
    if (!error.empty())
        return Fail(error);
    StartAnimation(WindowPictureExtent(w, s), WindowPictureExtent(h, s), seed);
    if (!SizePresenter(saver.presenter, WindowImageExtent(w, s), WindowImageExtent(h, s), s, error))
        return Fail(error);
    saver.memory.Forget();
    if (!target.ownWindow)
        saver.mapped = attributes.map_state != IsUnmapped;
    saver.framesLeft = options.frames;
    // The black picture of a fresh start, once: into the image, and shown now on a window that is
    // up already (our own one shows it at its first Expose).
    DrawImage(saver, !saver.ownWindow);
    return 0;
}

void DrawSaver(Saver& saver)
{
    if (saver.framesLeft == 0)
        return;
    if (saver.framesLeft > 0)
        --saver.framesLeft;
    StepSpiral();
    DrawImage(saver, true);
}

namespace {

// The presenter's image made anew at the window's size, and the whole picture drawn into it and
// shown: once per start or resize.
bool NewImage(Saver& saver, int width, int height)
{
    const int s = saver.scale;
    std::string error;
    if (!SizePresenter(saver.presenter, WindowImageExtent(width, s), WindowImageExtent(height, s), s, error)) {
        saver.exitStatus = Fail(error);
        return false;
    }
    saver.memory.Forget();
    DrawImage(saver, true);
    return true;
}

// Seen again after being unmapped or covered: the animation goes on where it was, and the whole
// picture (which the image still holds) is shown.
void SetSeen(Saver& saver, bool mapped, bool obscured)
{
    const bool wasSeen = saver.mapped && !saver.obscured;
    saver.mapped = mapped;
    saver.obscured = obscured;
    if (!wasSeen && saver.mapped && !saver.obscured)
        PresentImage(saver.presenter);
}

}  // namespace

bool ReshapeSaver(Saver& saver, int width, int height)
{
    const int s = saver.scale;
    if (WindowPictureExtent(width, s) == PictureWidth() && WindowPictureExtent(height, s) == PictureHeight()) {
        const XImage* image = saver.presenter.image;
        if (image == nullptr ||
            (image->width == WindowImageExtent(width, s) && image->height == WindowImageExtent(height, s)))
            return true;
        // The same picture in a window a few pixels larger or smaller (at a scale above 1): only
        // the cut blocks at its edges change, but the image is new.
        return NewImage(saver, width, height);
    }
    // Only the extent and the picture change; the arms and triangles go on where they were.
    const std::string error = WindowTooLargeMessage(width, height, s);
    if (!error.empty()) {
        saver.exitStatus = Fail(error);
        return false;
    }
    ResizeAnimation(WindowPictureExtent(width, s), WindowPictureExtent(height, s));
    return NewImage(saver, width, height);
}

bool ResetSaver(Saver& saver, const SaverOptions& options)
{
    // The same window and shared image; only the animation starts again, at the picture's size.
    // The image holds the last frame, so the next tick writes just what the new start changes.
    const std::uint32_t seed = StartSeed(options.haveSeed, options.seed);
    StartAnimation(PictureWidth(), PictureHeight(), seed);
    saver.framesLeft = options.frames;
    return true;
}

bool HandleSaverEvent(Saver& saver, XEvent& event)
{
    if (HandlePresenterEvent(saver.presenter, event))
        return true;
    if (saver.rootWindow && saver.cover.Handle(event)) {
        SetSeen(saver, saver.mapped, saver.cover.Covered());
        return true;
    }
    if (saver.haveRandr && event.type == saver.randrEventBase + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&event);
        // The event's sizes are the screen's unrotated ones: with a rotated output a portrait
        // screen would get a landscape picture. The root window itself has the real size.
        XWindowAttributes root = {};
        if (XGetWindowAttributes(saver.display, saver.window, &root) == 0)
            return true;
        return ReshapeSaver(saver, root.width, root.height);
    }
    switch (event.type) {
    case ConfigureNotify:
        if (event.xconfigure.window != saver.window)
            return true;
        if (!ReshapeSaver(saver, event.xconfigure.width, event.xconfigure.height))
            return false;
        if (saver.rootWindow)  // a window that covered the old root may not cover the new one
            SetSeen(saver, saver.mapped, saver.cover.Covered());
        return true;
    case Expose:
        if (event.xexpose.count == 0)
            PresentImage(saver.presenter);
        return true;
    case MapNotify:
        if (event.xmap.window == saver.window)
            SetSeen(saver, true, saver.obscured);
        return true;
    case UnmapNotify:
        if (event.xunmap.window == saver.window)
            SetSeen(saver, false, saver.obscured);
        return true;
    case VisibilityNotify:
        if (event.xvisibility.window == saver.window)
            SetSeen(saver, saver.mapped, event.xvisibility.state == VisibilityFullyObscured);
        return true;
    case DestroyNotify:
        // Nothing left to draw on: the owner took its window away.
        return event.xdestroywindow.window != saver.window;
    case KeyPress:
        return !(saver.ownWindow && IsCloseKey(event.xkey));
    case ClientMessage:
        return !(saver.ownWindow && event.xclient.message_type == saver.wmProtocols &&
                 static_cast<Atom>(event.xclient.data.l[0]) == saver.wmDeleteWindow);
    default:
        return true;
    }
}

void FreeSaver(Saver& saver)
{
    if (saver.display == nullptr)
        return;
    ClosePresenter(saver.presenter);
    StopAnimation();
    if (saver.ownWindow && saver.window != 0)
        XDestroyWindow(saver.display, saver.window);
    if (saver.colormap != 0)
        XFreeColormap(saver.display, saver.colormap);
    XCloseDisplay(saver.display);
    saver = Saver();
}
