#include "shell/desktop_scale.h"

#include "convert/picture_scale.h"
#include "shell/system_module.h"

namespace {

// The per-monitor DPI functions are there from Windows 8.1 (GetDpiForMonitor, in shcore.dll) and
// Windows 10 version 1607 (GetDpiForWindow); the saver also runs where they are not, so both are
// looked up at run time.
typedef HRESULT(WINAPI* GetDpiForMonitorFunction)(HMONITOR, int, UINT*, UINT*);
typedef UINT(WINAPI* GetDpiForWindowFunction)(HWND);
const int MDT_EFFECTIVE_DPI_VALUE = 0;  // MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI

GetDpiForMonitorFunction GetDpiForMonitorEntry()
{
    // shcore.dll stays loaded for the life of the process. From the system folder only: Windows
    // before 8.1 has none, and the search path would take one planted beside the saver.
    static const HMODULE shcore = LoadSystemModule("shcore.dll");
    static const GetDpiForMonitorFunction entry =
        shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFunction>(
                                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                          : nullptr;
    return entry;
}

GetDpiForWindowFunction GetDpiForWindowEntry()
{
    static const GetDpiForWindowFunction entry = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    return entry;
}

UINT MonitorDpi(HMONITOR monitor)
{
    const GetDpiForMonitorFunction getDpiForMonitor = GetDpiForMonitorEntry();
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor != nullptr && getDpiForMonitor != nullptr &&
        getDpiForMonitor(monitor, MDT_EFFECTIVE_DPI_VALUE, &dpiX, &dpiY) == S_OK)
        return dpiX;
    return 0;
}

// The system DPI, as every Windows since 95 reports it; what a DPI-aware program saw before
// per-monitor DPI. 0 when no screen context could be had.
UINT SystemDpi()
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 0;
}

// The monitor's or window's DPI, else the system's; where the system tells none at all, 1: the
// picture as it always was.
int ScaleForDpi(UINT dpi)
{
    if (dpi == 0)
        dpi = SystemDpi();
    return PictureScaleForDpi(static_cast<double>(dpi));
}

}  // namespace

int ScreenPictureScale(const RECT& screen)
{
    return ScaleForDpi(MonitorDpi(MonitorFromRect(&screen, MONITOR_DEFAULTTOPRIMARY)));
}

int WindowPictureScale(HWND window)
{
    const GetDpiForWindowFunction getDpiForWindow = GetDpiForWindowEntry();
    UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(window) : 0;
    if (dpi == 0)
        dpi = MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    return ScaleForDpi(dpi);
}
