#pragma once
// The picture scale the desktop asks for: its DPI, 96 being 1x, rounded as PictureScaleForDpi
// (convert/picture_scale.h) rounds it. The saver declares itself per-monitor DPI aware
// (res/tovan.manifest), so the system reports the monitors' own DPI and never stretches the
// saver's pixels; this scale gives the spirals back the size they have at 96 DPI.
#include <windows.h>

// The scale for a window inside `parent` (the preview: its parent's DPI), or with no parent for
// the full-screen window. That one window covers every monitor and shows one picture at one
// scale, so with monitors of different DPI the primary monitor's DPI decides: the monitor that
// holds the sign-in screen and the taskbar, whose scale the user chose first.
// Each call asks the system anew: the DPI can change while the saver runs.
int DesktopPictureScale(HWND parent);
