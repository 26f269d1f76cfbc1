// tovan-render: the spiral animation without a display, for previews, thumbnails and video frames.
#include <cstdio>
#include <string>

#include "render/render_options.h"
#include "render/render_run.h"

int main(int argc, char** argv)
{
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tovan-render: %s (see tovan-render --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kRenderUsage, stdout);
        return 0;
    }
    return RunRender(options);
}
