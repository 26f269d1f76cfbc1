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

#include "image/dib_image.h"
#include "saver/fresh_seed.h"
#include "spiral/animation.h"
#include "saver/huge_pages.h"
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
    attributes.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
    if (visual.visual == DefaultVisual(display, screen))
        attributes.colormap = DefaultColormap(display, screen);
    else
        attributes.colormap = saver.colormap = XCreateColormap(display, root, visual.visual, AllocNone);
    saver.window = XCreateWindow(display, root, 0, 0, kOwnWindowWidth, kOwnWindowHeight, 0,
                                 visual.depth, InputOutput, visual.visual, mask, &attributes);
    saver.ownWindow = true;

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
    XSelectInput(saver.display, window, StructureNotifyMask | ExposureMask);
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
    if (saver.rootWindow)
        WatchRandr(saver);

    if (!OpenPresenter(saver.display, saver.window, attributes.visual, attributes.depth,
                       saver.presenter, error))
        return Fail(error);
    const std::uint32_t seed = StartSeed(options.haveSeed, options.seed);
    saver.scale = options.scale != 0 ? options.scale : DesktopPictureScale(saver.display);
    const int w = attributes.width, h = attributes.height, s = saver.scale;
    error = WindowTooLargeMessage(w, h, s);
    if (!error.empty() ||
        !StartAnimation(WindowPictureExtent(w, s), WindowPictureExtent(h, s), seed) ||
        !SizePresenter(saver.presenter, WindowImageExtent(w, s), WindowImageExtent(h, s), s, error))
        return Fail(error.empty() ? "not enough memory for the picture" : error);
    PreferHugePages(g_frameImage);
    saver.framesLeft = options.frames;
    // The black picture of a fresh start, until the first tick.
    if (!saver.ownWindow)
        PresentFrame(saver.presenter, GetFrame());
    return 0;
}

void DrawSaver(Saver& saver)
{
    if (saver.framesLeft == 0)
        return;
    if (saver.framesLeft > 0)
        --saver.framesLeft;
    PresentFrame(saver.presenter, StepAndDrawFrame());
}

bool ReshapeSaver(Saver& saver, int width, int height)
{
    const int s = saver.scale;
    const int imageWidth = WindowImageExtent(width, s), imageHeight = WindowImageExtent(height, s);
    std::string error;
    if (WindowPictureExtent(width, s) == g_frameImage.GetWidth() &&
        WindowPictureExtent(height, s) == g_frameImage.GetHeight()) {
        const XImage* image = saver.presenter.image;
        if (image == nullptr || (image->width == imageWidth && image->height == imageHeight))
            return true;
        // The same picture in a window a few pixels larger or smaller (at a scale above 1): only
        // the cut blocks at its edges change.
        if (!SizePresenter(saver.presenter, imageWidth, imageHeight, s, error)) {
            saver.exitStatus = Fail(error);
            return false;
        }
        PresentWholePicture(saver.presenter, g_frameImage);
        return true;
    }
    // Only the extent and the picture change; the arms and triangles go on where they were.
    error = WindowTooLargeMessage(width, height, s);
    if (!error.empty() ||
        !ResizeAnimation(WindowPictureExtent(width, s), WindowPictureExtent(height, s)) ||
        !SizePresenter(saver.presenter, imageWidth, imageHeight, s, error)) {
        saver.exitStatus = Fail(error.empty() ? "not enough memory for the picture" : error);
        return false;
    }
    PreferHugePages(g_frameImage);
    PresentFrame(saver.presenter, GetFrame());
    return true;
}

bool ResetSaver(Saver& saver, const SaverOptions& options)
{
    // The same window and shared image; only the animation starts again, at the picture's size.
    const std::uint32_t seed = StartSeed(options.haveSeed, options.seed);
    if (!StartAnimation(g_frameImage.GetWidth(), g_frameImage.GetHeight(), seed)) {
        saver.exitStatus = Fail("not enough memory for the picture");
        return false;
    }
    PreferHugePages(g_frameImage);
    saver.framesLeft = options.frames;
    return true;  // the next tick's frame is whole: a start's
}

bool HandleSaverEvent(Saver& saver, XEvent& event)
{
    if (HandlePresenterEvent(saver.presenter, event))
        return true;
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
        return ReshapeSaver(saver, event.xconfigure.width, event.xconfigure.height);
    case Expose:
        if (event.xexpose.count == 0)
            PresentWholePicture(saver.presenter, g_frameImage);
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
    g_frameImage.Destroy();
    if (saver.ownWindow && saver.window != 0)
        XDestroyWindow(saver.display, saver.window);
    if (saver.colormap != 0)
        XFreeColormap(saver.display, saver.colormap);
    XCloseDisplay(saver.display);
    saver = Saver();
}
