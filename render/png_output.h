#pragma once
// Writes a 24-bit CDibImage as an 8-bit RGB PNG, top row first.
#include <string>

class CDibImage;

// Writes through a temporary file beside `path` that is renamed over it only when complete, so a
// failure never leaves a partial or empty file. Returns false with the reason in `error`.
bool WritePng(const CDibImage& image, const std::string& path, std::string& error);
