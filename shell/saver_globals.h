#pragma once
// The shell's module-level state. Everything runs on the one GUI thread, so plain globals serve.
#include <windows.h>

#include <cstdint>

// The run modes, as the command line selects them.
enum SaverMode : std::int16_t {
    ModeConfigure = 0,
    ModePreview = 1,
    ModeSaver = 2,
    ModeChangePassword = 3,
};

// Set by WinMain and the command line.
extern HINSTANCE g_hInstance;
extern std::int16_t g_saverMode;  // a SaverMode; 0 before the command line is read
extern HWND g_hwndParent;         // preview parent, or owner of the saver and the password dialog

// The saver window.
extern HWND g_hwndSaver;
extern UINT g_timerId;
extern POINT g_savedCursor;          // where the cursor was when the full-screen window opened
extern std::uint16_t g_mouseMoves;   // mouse-move messages since creation or the last refused close
// Each picture pixel is shown as a g_pictureScale x g_pictureScale block of device pixels, 1 to
// MAX_PICTURE_SCALE (convert/picture_scale.h); the picture's extent (g_screenWidth, g_screenHeight)
// is the window's divided by it, rounded up.
extern std::int32_t g_pictureScale;

// Password checks under way: 0, or 1 while one waits for the user.
extern std::int32_t g_passwordDepth;
