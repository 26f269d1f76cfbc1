#pragma once
// The usage text of tovan-add-to-xscreensaver (--help), which its manual page describes.
extern const char* const kAddToXscreensaverUsage;
