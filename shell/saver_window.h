#pragma once
// The saver's one window: a topmost popup covering the screen, or a child filling the control
// panel's preview window.
#include <windows.h>

// A top-level window of this class marks a running full-screen saver.
#define SAVER_CLASS_NAME "TOVAN.qzv"
#define SAVER_WINDOW_TITLE "Screen Saver"

// Moves within the first this many after creation (or a refused close) never close the saver.
const unsigned MOUSE_MOVE_GRACE = 6;
// The pointer must have gone more than this many pixels on both axes to close the saver.
const int MOUSE_MOVE_SLACK = 3;
const UINT FRAME_PERIOD_MS = 50;

// Sets the screen extent, registers the class and creates the window; nonzero for the preview.
// 0 when the window exists; 1 when the preview's parent is no window, or the registration or the
// creation failed.
int CreateSaverWindow(int preview);

LRESULT CALLBACK SaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
