// tovan-render: the spiral animation without a display, for previews, thumbnails and video frames.
#include <cstdio>
#include <string>

#include "render/interrupt_cleanup.h"
#include "render/render_options.h"
#include "render/render_run.h"
#include "tovan_version.h"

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
    if (options.version) {
        std::puts("tovan " TOVAN_VERSION);
        return 0;
    }
    InstallInterruptCleanup();
    return RunRender(options);
}
