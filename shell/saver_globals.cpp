/*
 * Starting values of the shell's shared state: configure mode, no windows, scale 1, no password
 * check.
 */
#include "shell/saver_globals.h"

HINSTANCE g_hInstance = nullptr;
std::int16_t g_saverMode = ModeConfigure;
HWND g_hwndParent = nullptr;

HWND g_hwndSaver = nullptr;
UINT g_timerId = 0;
POINT g_savedCursor = {0, 0};
std::uint16_t g_mouseMoves = 0;
std::int32_t g_pictureScale = 1;

std::int32_t g_passwordDepth = 0;
