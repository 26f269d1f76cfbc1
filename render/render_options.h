#pragma once
// The command line of tovan-render.
#include <cstdint>
#include <string>

#include "render/frame_path.h"

struct RenderOptions {
    int width = 1024;
    int height = 768;
    bool haveSeed = false;
    std::uint32_t seed = 0;
    int frames = 100;
    int scale = 1;          // each picture pixel as scale x scale pixels of the PNG
    int every = 1;
    bool haveEvery = false;
    FramePath out;
    bool haveOut = false;
    bool toStdout = false;  // --out -: the one picture goes to standard output
    bool help = false;
    bool version = false;
};

// Returns true with the options filled, or false with one line naming the problem in `error`.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error);

extern const char* const kRenderUsage;
