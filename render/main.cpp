// tovan-render: the spiral animation without a display, for previews, thumbnails and video frames.
#include <cstdio>
#include <string>

#include "output_file/interrupt_cleanup.h"
#include "render/render_options.h"
#include "render/render_run.h"
#include "saver/standard_output.h"
#include "tovan_version.h"

int main(int argc, char** argv)
{
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tovan-render: %s (see tovan-render --help)\n", error.c_str());
        return 2;
    }
    if (options.help)
        return PrintToStandardOutput("tovan-render", kRenderUsage);
    if (options.version)
        return PrintToStandardOutput("tovan-render", "tovan " TOVAN_VERSION "\n");
    InstallInterruptCleanup();
    // A reader that goes away (tovan-render --out - | head -c 10) is a write error, said in one
    // line with status 1, not a silent end by SIGPIPE.
    IgnoreBrokenPipes();
    return RunRender(options);
}
