#pragma once
// Writes a 24-bit CDibImage as an 8-bit RGB PNG, top row first, at a picture scale: each pixel an
// s x s block (convert/pixel_format.h), the PNG s times the picture's size; 1 is the picture as it is.
#include <cstdio>
#include <string>

class CDibImage;

// Writes the file that `path` names (through its symbolic links, output_target.h) through a
// temporary file beside it that is renamed over it only when complete, so a failure never leaves
// a partial or empty file; a signal that ends the run meanwhile removes the temporary file
// (interrupt_cleanup.h). A device, a named pipe or a socket is written in place instead, never
// replaced. The picture is written `scale` times its size. Returns false with the reason in
// `error`.
bool WritePng(const CDibImage& image, const std::string& path, std::string& error, int scale = 1);

// Writes the PNG to an open stream (standard output for --out -) and flushes it; `name` says what
// it is in the error.
bool WritePngToStream(const CDibImage& image, std::FILE* file, const std::string& name,
                      std::string& error, int scale = 1);

// Whether WritePng can write `path`: the folder of the file it names exists and we may create
// files in it, and the path is not a folder; or, for a device, a pipe or a socket, that it may be
// opened for writing. Checked before a long run so that a wrong path is found at once; the error
// is the one WritePng would give.
bool CanWritePng(const std::string& path, std::string& error);
