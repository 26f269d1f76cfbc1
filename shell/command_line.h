#pragma once
// The screen-saver switches by which Windows starts the saver: configure, preview inside a given
// window, full screen, change password; each optionally followed by a decimal window handle.
#include <windows.h>

#include <cstdint>

const int SWITCH_COUNT = 16;
// Searched in this order; the first switch that occurs anywhere in the text decides the mode.
extern const char* const SWITCH_TEXTS[SWITCH_COUNT];
extern const std::int16_t SWITCH_MODES[SWITCH_COUNT];

// 0 when the mode has been set, 1 when the text holds no switch (the mode is then left alone).
// The handle is NULL for an empty text; otherwise the number behind the switch, or the
// foreground window when that number is 0 or missing.
int ParseCommandLine(const char* commandLine, HWND* hwndOut, std::int16_t* modeOut);
