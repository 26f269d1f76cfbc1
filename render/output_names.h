#pragma once
// Every file a run will write, checked before its first frame, so that a name that cannot be
// written (a read-only file among the numbered ones, a name too long, a folder that is missing)
// is found at once rather than after hours of frames.
#include <string>

#include "render/render_options.h"

// Whether every output of `options` can be written (output_file.h's CanWriteOutputFile), with the error
// of the first that cannot in `error`. Standard output is not checked: it is there.
bool CanWriteEveryOutput(const RenderOptions& options, std::string& error);
