#pragma once
// The picture scale the desktop asks for: its DPI, 96 being 1x, rounded as PictureScaleForDpi
// (convert/picture_scale.h) rounds it. Each call asks the system anew, since the DPI can change
// while the saver runs. The saver declares itself per-monitor DPI aware (res/tovan.manifest), so
// the system reports the monitors' own DPI and never stretches the saver's pixels; this scale
// gives the spirals back the size they have at 96 DPI.
#include <windows.h>

// The scale of a picture over the rectangle of the screen (the full-screen window's, every
// monitor's): one picture at one scale, so with monitors of different DPI the monitor that holds
// the largest part of it decides. That is the monitor whose DPI Windows gives the window, and so a
// change of it reaches the window as WM_DPICHANGED.
int ScreenPictureScale(const RECT& screen);

// The scale of a picture inside the window (the preview's parent): that window's DPI.
int WindowPictureScale(HWND window);
