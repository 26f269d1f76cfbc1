// tovan-wayland: the spiral animation full screen on every output of a Wayland desktop (as an idle
// daemon such as swayidle starts it), or in a window of its own.
#include <cstdio>
#include <string>

#include "saver/stop_signals.h"
#include "saver/standard_output.h"
#include "tovan_version.h"
#include "wayland/options.h"
#include "wayland/wayland_saver.h"

int main(int argc, char** argv)
{
    WaylandOptions options;
    std::string error;
    if (!ParseWaylandOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tovan-wayland: %s (see tovan-wayland -help)\n", error.c_str());
        return 2;
    }
    if (options.help)
        return PrintToStandardOutput("tovan-wayland", kWaylandUsage);
    if (options.version)
        return PrintToStandardOutput("tovan-wayland", "tovan " TOVAN_VERSION "\n");
    InstallStopSignals();
    WaylandSaver saver;
    int status = InitWaylandSaver(options, saver);
    if (status == 0)
        status = RunWaylandSaver(saver);
    FreeWaylandSaver(saver);
    return status;
}
