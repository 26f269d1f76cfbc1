#include "shell/saver_window.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "convert/picture_scale.h"
#include "image/dib_image.h"
#include "res/resource.h"
#include "shell/desktop_scale.h"
#include "shell/password.h"
#include "shell/render_frame.h"
#include "shell/saver_globals.h"
#include "spiral/animation.h"
#include "spiral/spiral_draw.h"
#include "spiral/spiral_state.h"

namespace {

// The virtual screen that the full-screen window and its picture were last fitted to.
RECT g_fittedScreen = {0, 0, 0, 0};

bool InPreview()
{
    return g_saverMode == ModePreview;
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT monitor, LPARAM screen)
{
    RECT* bounds = reinterpret_cast<RECT*>(screen);
    UnionRect(bounds, bounds, monitor);
    return TRUE;
}

// The window and the picture take this virtual screen, at the scale of its largest monitor, and
// the animation goes on where it was. The system may have moved the cursor off a monitor that
// went away, which is no movement of the user's, so the mouse rule starts again from where the
// cursor is now.
void FitToScreen(HWND hwnd, const RECT& screen)
{
    g_fittedScreen = screen;
    g_pictureScale = ScreenPictureScale(screen);
    // A failed allocation leaves the image empty, as at creation: the window stays black.
    ResizeAnimation(ScaledExtent(screen.right - screen.left, g_pictureScale),
                    ScaledExtent(screen.bottom - screen.top, g_pictureScale));
    // The state drawn into the new picture at once, for a repaint before the next tick; that tick
    // draws and shows the whole picture, since the window moved or changed its size.
    g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    DrawSpiral(g_frameImage, nullptr, g_frameMemory.drawn);
    g_frameMemory.Forget();
    SetWindowPos(hwnd, HWND_TOPMOST, screen.left, screen.top, screen.right - screen.left,
                 screen.bottom - screen.top, SWP_NOACTIVATE);
    GetCursorPos(&g_savedCursor);
    g_mouseMoves = 0;
}

// Monitors came or went, or one changed its resolution. Checked once a tick, not only when the
// system announces it: Wine 8 sends WM_DISPLAYCHANGE only for changes made through its own
// display settings, not for a monitor the X server turns off or on. Nothing is done while the
// virtual screen stays the one of the last fit, so the ticks leave the mouse rule alone.
void FollowVirtualScreen(HWND hwnd)
{
    const RECT screen = VirtualScreen();
    if (!EqualRect(&screen, &g_fittedScreen))
        FitToScreen(hwnd, screen);
}

LRESULT OnCreate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_hwndSaver = hwnd;
    // Seeded with the time, as the saver always was. A failed allocation leaves the image empty;
    // every frame then draws nothing. The first tick draws and presents the whole picture.
    StartAnimation(g_screenWidth, g_screenHeight, static_cast<unsigned>(std::time(nullptr)));
    g_frameImage.Create(g_screenWidth, g_screenHeight, 24);
    g_frameMemory.Forget();
    g_timerId = static_cast<UINT>(SetTimer(hwnd, 0, FRAME_PERIOD_MS, nullptr));
    if (!InPreview()) {
        GetCursorPos(&g_savedCursor);
        ShowCursor(FALSE);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnTimer(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!InPreview())
        FollowVirtualScreen(hwnd);
    HDC dc = GetDC(g_hwndSaver);
    RenderFrame(dc);
    ReleaseDC(g_hwndSaver, dc);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnEraseBackground(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window's own context, not the one the message carries.
    HDC dc = GetDC(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hwnd, dc);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A part of the window uncovered again (a box or another window over it has gone) shows the
// picture at once. The erase before it blackened the whole client area through the window's own
// context, so the whole picture is copied, through that context too.
LRESULT OnPaint(HWND hwnd)
{
    PAINTSTRUCT paint;
    BeginPaint(hwnd, &paint);
    HDC dc = GetDC(hwnd);
    PresentWholeFrame(dc, g_frameImage);
    ReleaseDC(hwnd, dc);
    EndPaint(hwnd, &paint);
    return 0;
}

// A key or a left or right button ends the full-screen saver; the preview ignores input.
LRESULT OnInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (InPreview())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    PostMessageA(g_hwndSaver, WM_CLOSE, 0, 0);
    return 0;
}

// The distance on one axis between two screen positions, as its low 16 bits give it.
std::int16_t AxisDistance(LONG saved, LONG position)
{
    const std::int32_t distance = std::abs(static_cast<std::int32_t>(saved) -
                                           static_cast<std::int32_t>(position));
    return static_cast<std::int16_t>(distance & 0xFFFF);
}

// A clear movement ends the full-screen saver: more than 3 pixels on both axes from where the
// cursor was at creation. The first moves are ignored, since Windows sends some as the window
// appears, whether or not the mouse moved.
LRESULT OnMouseMove(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (InPreview())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    g_mouseMoves = static_cast<std::uint16_t>(g_mouseMoves + 1);
    if (g_mouseMoves <= MOUSE_MOVE_GRACE)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // The message gives the position in the client area, 16 bits unsigned on each axis; the
    // saved one is on the screen. The client area begins at the virtual screen's corner, left
    // of or above the primary monitor's origin when a monitor lies there, so the position goes
    // to screen coordinates before the two are compared.
    POINT position = {static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
    ClientToScreen(hwnd, &position);
    if (AxisDistance(g_savedCursor.x, position.x) > MOUSE_MOVE_SLACK &&
        AxisDistance(g_savedCursor.y, position.y) > MOUSE_MOVE_SLACK) {
        PostMessageA(g_hwndSaver, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The system announces a change of the displays, or of the DPI of the monitor the scale follows:
// the window is fitted to the virtual screen again, at the scale of now, even where a tick has
// already fitted it to that screen.
LRESULT OnDisplayChange(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (InPreview())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    FitToScreen(hwnd, VirtualScreen());
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnClose(HWND hwnd)
{
    if (InPreview() || VerifySaverPassword(g_hwndSaver) == 0) {
        DestroyWindow(hwnd);
        return 0;
    }
    // Refused: the saver goes on as it began, with the cursor back and the grace moves anew.
    SetCursorPos(g_savedCursor.x, g_savedCursor.y);
    g_mouseMoves = 0;
    return 0;
}

LRESULT OnDestroy(HWND hwnd)
{
    KillTimer(hwnd, g_timerId);
    if (!InPreview())
        ShowCursor(TRUE);
    g_frameImage.Destroy();
    StopAnimation();
    PostQuitMessage(0);
    return 0;
}

}  // namespace

// The bounding rectangle of the monitors, as the virtual screen's metrics give it too, but in one
// call: it is read once a tick, and under Wine 8 each of those four metrics takes the system's
// display lock on its own, so that the four cost about four times the enumeration.
RECT VirtualScreen()
{
    RECT screen = {0, 0, 0, 0};
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&screen));
    return screen;
}

LRESULT CALLBACK SaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(hwnd, message, wParam, lParam);
    case WM_TIMER:
        return OnTimer(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return OnEraseBackground(hwnd, message, wParam, lParam);
    case WM_PAINT:
        return OnPaint(hwnd);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        return OnInput(hwnd, message, wParam, lParam);
    case WM_MOUSEMOVE:
        return OnMouseMove(hwnd, message, wParam, lParam);
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
        // A DPI change's suggested rectangle is ignored: the window covers the virtual screen.
        return OnDisplayChange(hwnd, message, wParam, lParam);
    case WM_CLOSE:
        return OnClose(hwnd);
    case WM_DESTROY:
        return OnDestroy(hwnd);
    case WM_SYSCOMMAND:
        // Swallowed, whatever the command: the system's request to start a screen saver, the
        // system menu's close and move, the task list.
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

int CreateSaverWindow(int preview)
{
    // A preview needs a parent that is a window, and one other than the desktop window, which is
    // what "/p" alone finds in front where nothing else is. With a null parent or the desktop
    // one, the child would cover the screen and ignore all input.
    if (preview && (!IsWindow(g_hwndParent) || g_hwndParent == GetDesktopWindow()))
        return 1;
    WNDCLASSA windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SaverWndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = g_hInstance;
    // The program's own icon; neither window has a caption to show it, but the class carries it.
    windowClass.hIcon = LoadIconA(g_hInstance, MAKEINTRESOURCEA(IDI_TOVAN));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = SAVER_CLASS_NAME;
    if (RegisterClassA(&windowClass) == 0)
        return 1;

    DWORD exStyle;
    DWORD style;
    // Where the window goes, in its parent's client area or on the screen.
    RECT place = {0, 0, 0, 0};
    if (preview) {
        // The parent's size, held to the 16-bit extent as the preview always was.
        RECT parent = {0, 0, 0, 0};
        GetWindowRect(g_hwndParent, &parent);
        SetRect(&place, 0, 0, PictureExtent(parent.right - parent.left),
                PictureExtent(parent.bottom - parent.top));
        exStyle = 0;
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    } else {
        // Every monitor: with one, the virtual screen is that monitor, at 0, 0.
        place = VirtualScreen();
        g_fittedScreen = place;
        exStyle = WS_EX_TOPMOST;
        style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    }
    // The picture's extent: the window's in blocks of the scale, 16-bit as the animation reads it.
    g_pictureScale = preview ? WindowPictureScale(g_hwndParent) : ScreenPictureScale(place);
    g_screenWidth = PictureExtent(ScaledExtent(place.right - place.left, g_pictureScale));
    g_screenHeight = PictureExtent(ScaledExtent(place.bottom - place.top, g_pictureScale));

    g_hwndSaver = CreateWindowExA(exStyle, SAVER_CLASS_NAME, SAVER_WINDOW_TITLE, style,
                                  place.left, place.top, place.right - place.left,
                                  place.bottom - place.top, g_hwndParent, nullptr, g_hInstance,
                                  nullptr);
    return g_hwndSaver != nullptr ? 0 : 1;
}
