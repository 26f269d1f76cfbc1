#pragma once
// What `-scale auto` means on an X display: the desktop's own scale, from its Xft.dpi resource
// (the one desktops set for a high-DPI screen), rounded as convert/picture_scale.h rounds.
#include <X11/Xlib.h>

// The scale for a resource database's text (the RESOURCE_MANAGER property, as xrdb writes it):
// its Xft.dpi at 96 per 1x; 1 for no text, no Xft.dpi or a value that is not a positive number.
int PictureScaleForResources(const char* resources);

// The same for the resources the display had when it was opened.
int DesktopPictureScale(Display* display);
