#pragma once
// The saver's one window: a topmost popup covering every monitor, or a child filling the
// control panel's preview window.
#include <windows.h>

#include <cstdint>

// A top-level window of this class marks a running full-screen saver.
#define SAVER_CLASS_NAME "TOVAN.qzv"
#define SAVER_WINDOW_TITLE "Screen Saver"

// Moves within the first this many after creation (or a refused close) never close the saver.
const unsigned MOUSE_MOVE_GRACE = 6;
// The pointer must have gone more than this many pixels on both axes to close the saver.
const int MOUSE_MOVE_SLACK = 3;
const UINT FRAME_PERIOD_MS = 50;
// Sets the picture scale (shell/desktop_scale.h) and the picture's extent at it, registers the
// class and creates the window; nonzero for the preview. The full-screen window covers the
// virtual screen and its picture's (0, 0) is the virtual screen's top-left corner. The extent
// stops at MAX_PICTURE_EXTENT (spiral/animation.h): a virtual screen wider or taller than that
// many blocks of the scale is still covered whole by the window, the picture fills the first
// 32767 blocks of that axis and the rest of the window stays black. (Nor can a mouse message
// tell positions past 65535.)
// 0 when the window exists; 1 when the preview's parent is no window or is the desktop window, or
// the registration or the creation failed.
int CreateSaverWindow(int preview);

// The virtual screen, every monitor's bounding rectangle, in screen coordinates: it begins left
// of or above the primary monitor's origin when a monitor lies there.
RECT VirtualScreen();

LRESULT CALLBACK SaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
