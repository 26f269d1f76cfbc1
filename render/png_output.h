#pragma once
// Writes a 24-bit CDibImage as an 8-bit RGB PNG, top row first, at a picture scale: each pixel an
// s x s block (convert/pixel_format.h), the PNG s times the picture's size; 1 is the picture as it is.
#include <cstdio>
#include <string>

class CDibImage;

// Writes the file that `path` names as output_target.h says: a new file through a temporary file
// beside it that is renamed over it only when complete, so a failure never leaves a partial or
// empty file; an existing file so that it stays what it was (its mode, owner, group and links),
// in place where the rename could not keep it so; a device, a named pipe or a socket in place,
// never replaced; a name of an open descriptor through that descriptor. A signal that ends the
// run meanwhile removes the temporary file (interrupt_cleanup.h). The picture is written `scale`
// times its size. Returns false with the reason in `error`.
bool WritePng(const CDibImage& image, const std::string& path, std::string& error, int scale = 1);

// Writes the PNG to an open stream (standard output for --out -) and flushes it; `name` says what
// it is in the error.
bool WritePngToStream(const CDibImage& image, std::FILE* file, const std::string& name,
                      std::string& error, int scale = 1);

// Whether WritePng can write `path`: a new file's folder exists and we may create files in it,
// and it takes the temporary file's name too; an existing file may be written (and, to be
// replaced, its folder takes the temporary file); a device, a pipe or a socket may be opened for
// writing; a descriptor is open for writing. Checked before a long run so that a wrong path is
// found at once; the error is the one WritePng would give.
bool CanWritePng(const std::string& path, std::string& error);
