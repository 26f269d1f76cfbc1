#include "saver/stop_signals.h"

#include <signal.h>
#include <unistd.h>

namespace {

void OnStopSignal(int)
{
    // Async-signal-safe, unlike anything that would tidy up through Xlib or libwayland.
    _exit(0);
}

}  // namespace

void InstallStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    for (int s : stops)
        sigaction(s, &action, nullptr);
    // A dead server shows up as an error from the connection, not as a signal that kills us
    // mid-write.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}
