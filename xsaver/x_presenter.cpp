#include "xsaver/x_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "convert/picture_scale.h"
#include "xsaver/x_errors.h"

namespace {

Bool IsCompletionOf(Display*, XEvent* event, XPointer presenter)
{
    const FramePresenter& p = *reinterpret_cast<const FramePresenter*>(presenter);
    return event->type == p.completionType &&
           reinterpret_cast<const XShmCompletionEvent*>(event)->drawable == p.window;
}

// Until the server has read the shared image of the last puts. Their completion is normally in
// the queue or on the connection by now. Where it is not (the server is slow, or a put failed and
// will never complete), a round trip makes sure, and completions it brought in are dropped so
// that none is taken later for a newer put's.
void WaitForServer(FramePresenter& p)
{
    if (!p.serverReading)
        return;
    p.serverReading = false;
    XEvent event;
    if (XCheckIfEvent(p.display, &event, IsCompletionOf, reinterpret_cast<XPointer>(&p)))
        return;
    XSync(p.display, False);
    while (XCheckIfEvent(p.display, &event, IsCompletionOf, reinterpret_cast<XPointer>(&p))) {
    }
}

void FreeImage(FramePresenter& p)
{
    WaitForServer(p);
    p.target.Unbind();
    if (p.image == nullptr)
        return;
    if (p.imageShared) {
        XShmDetach(p.display, &p.segment);
        XSync(p.display, False);
        shmdt(p.segment.shmaddr);
        p.image->data = nullptr;  // not the C heap's: XDestroyImage must not free it
        p.segment = XShmSegmentInfo();
        p.imageShared = false;
    }
    XDestroyImage(p.image);
    p.image = nullptr;
}

XImage* MakeSharedImage(FramePresenter& p, int width, int height)
{
    // The image keeps a pointer to the segment record, so it must be the presenter's own.
    XShmSegmentInfo& segment = p.segment;
    segment = XShmSegmentInfo();
    XImage* image = XShmCreateImage(p.display, p.visual, static_cast<unsigned>(p.depth), ZPixmap,
                                    nullptr, &segment, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (image == nullptr)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    // Marked for removal at once: the kernel frees it when the last process detaches, however
    // this program ends, even by SIGKILL mid-frame. Linux lets the server attach a marked segment
    // still in use; marking only after XShmAttach would leave a leak for the length of a round
    // trip. A server that may not attach it fails below, and the picture goes by XPutImage.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    segment.shmaddr = image->data = static_cast<char*>(address);
    segment.readOnly = False;
    BeginXErrorTrap(p.display);
    const Bool attached = XShmAttach(p.display, &segment);
    const int error = EndXErrorTrap(p.display);
    if (!attached || error != 0) {
        // A server on another machine, or one that may not read our memory: no MIT-SHM for us.
        shmdt(address);
        image->data = nullptr;
        XDestroyImage(image);
        segment = XShmSegmentInfo();
        p.shmOffered = false;
        return nullptr;
    }
    p.imageShared = true;
    return image;
}

XImage* MakePlainImage(FramePresenter& p, int width, int height)
{
    XImage* image = XCreateImage(p.display, p.visual, static_cast<unsigned>(p.depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
    if (image == nullptr)
        return nullptr;
    image->data = static_cast<char*>(
        std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height, 1));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

}  // namespace

bool OpenPresenter(Display* display, Window window, Visual* visual, int depth,
                   FramePresenter& presenter, std::string& error)
{
    if (visual->c_class != TrueColor) {
        error = "the window's visual has no colour masks (it is not TrueColor); nothing to draw with";
        return false;
    }
    presenter.display = display;
    presenter.window = window;
    presenter.visual = visual;
    presenter.depth = depth;
    presenter.gc = XCreateGC(display, window, 0, nullptr);
    presenter.shmOffered = XShmQueryExtension(display) == True;
    if (presenter.shmOffered)
        presenter.completionType = XShmGetEventBase(display) + ShmCompletion;
    return true;
}

bool SizePresenter(FramePresenter& p, int width, int height, int scale, std::string& error)
{
    FreeImage(p);
    p.scale = scale < 1 ? 1 : scale;
    if (p.shmOffered)
        p.image = MakeSharedImage(p, width, height);
    if (p.image == nullptr)
        p.image = MakePlainImage(p, width, height);
    if (p.image == nullptr) {
        error = "not enough memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                " picture";
        return false;
    }
    if (!MakePixelFormat(static_cast<std::uint32_t>(p.visual->red_mask),
                         static_cast<std::uint32_t>(p.visual->green_mask),
                         static_cast<std::uint32_t>(p.visual->blue_mask), p.image->bits_per_pixel,
                         p.image->byte_order == MSBFirst, p.format)) {
        error = "the window's visual has a pixel layout this program cannot write (" +
                std::to_string(p.image->bits_per_pixel) + " bits per pixel)";
        FreeImage(p);
        return false;
    }
    p.target.Bind(p.format, reinterpret_cast<std::uint8_t*>(p.image->data), p.image->bytes_per_line,
                  p.image->width, p.image->height, p.scale);
    return true;
}

namespace {

// Puts one rectangle of the image, already clipped to it. The last put of a tick asks for the
// completion event.
void PutRect(FramePresenter& p, const DamageRect& r, bool last)
{
    XImage* image = p.image;
    const unsigned w = static_cast<unsigned>(r.right - r.left);
    const unsigned h = static_cast<unsigned>(r.bottom - r.top);
    if (p.imageShared) {
        XShmPutImage(p.display, p.window, p.gc, image, r.left, r.top, r.left, r.top, w, h, last);
        p.serverReading = p.serverReading || last;
    } else {
        XPutImage(p.display, p.window, p.gc, image, r.left, r.top, r.left, r.top, w, h);
    }
}

}  // namespace

void PresentDamage(FramePresenter& p, const FrameDamage& damage)
{
    if (p.image == nullptr || damage.count <= 0)
        return;
    const int count = damage.count < MAX_DAMAGE_RECTS ? damage.count : MAX_DAMAGE_RECTS;
    WaitForServer(p);
    // The rectangles (as the image's pixels) with something inside the image, clipped to it; the
    // last asks for the completion.
    DamageRect inside[MAX_DAMAGE_RECTS];
    int insideCount = 0;
    for (int i = 0; i < count; ++i) {
        inside[insideCount] = ScaleRect(damage.rects[i], p.scale);
        insideCount += ClipRect(inside[insideCount], p.image->width, p.image->height) ? 1 : 0;
    }
    for (int i = 0; i < insideCount; ++i)
        PutRect(p, inside[i], i == insideCount - 1);
    XFlush(p.display);
}

CRowTarget& PresenterRowTarget(FramePresenter& p)
{
    WaitForServer(p);
    return p.target;
}

void PresentImage(FramePresenter& p)
{
    if (p.image == nullptr)
        return;
    WaitForServer(p);
    PutRect(p, DamageRect{0, 0, p.image->width, p.image->height}, true);
    XFlush(p.display);
}

bool HandlePresenterEvent(FramePresenter& p, const XEvent& event)
{
    if (event.type != p.completionType || p.completionType < 0)
        return false;
    if (reinterpret_cast<const XShmCompletionEvent&>(event).drawable == p.window)
        p.serverReading = false;
    return true;
}

void ClosePresenter(FramePresenter& p)
{
    FreeImage(p);
    if (p.gc != nullptr)
        XFreeGC(p.display, p.gc);
    p = FramePresenter();
}
