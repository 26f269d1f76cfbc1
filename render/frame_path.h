#pragma once
// The --out path of tovan-render. It is user text, so it is never handed to printf: it may hold
// "%%" for a percent sign and at most one frame-number field, "%d" or "%0Nd"/"%Nd" with a width.
#include <string>

struct FramePath {
    std::string prefix;   // text before the field, "%%" already turned into "%"
    std::string suffix;   // text after it; the whole path when there is no field
    bool numbered = false;
    int fieldWidth = 0;   // minimum digits
    bool zeroPad = false;
};

// Fills `path` from `text`. On a bad % sequence returns false with the reason in `error`.
bool ParseFramePath(const std::string& text, FramePath& path, std::string& error);
// The file name for a frame number (the plain path when not numbered).
std::string FramePathFor(const FramePath& path, int frame);
