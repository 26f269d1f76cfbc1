#pragma once
// Writes a 24-bit CDibImage as an 8-bit RGB PNG, top row first, at a picture scale: each pixel an
// s x s block (convert/pixel_format.h), the PNG s times the picture's size; 1 is the picture as it is.
#include <cstdio>
#include <string>

class CDibImage;

// Writes through a temporary file beside `path` that is renamed over it only when complete, so a
// failure never leaves a partial or empty file; a signal that ends the run meanwhile removes the
// temporary file (interrupt_cleanup.h). Returns false with the reason in `error`.
bool WritePng(const CDibImage& image, const std::string& path, std::string& error, int scale = 1);

// Writes the PNG to an open stream (standard output for --out -) and flushes it; `name` says what
// it is in the error.
bool WritePngToStream(const CDibImage& image, std::FILE* file, const std::string& name,
                      std::string& error, int scale = 1);

// Whether WritePng can write `path`: its folder exists and we may create files in it, and the path
// is not itself a folder. Checked before a long run so that a wrong path is found at once; the
// error is the one WritePng would give.
bool CanWritePng(const std::string& path, std::string& error);
