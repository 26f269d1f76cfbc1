#include "saver/stop_signals.h"

#include <unistd.h>

namespace {

volatile sig_atomic_t g_resetRequested = 0;
sigset_t g_sleepMask;

void OnStopSignal(int)
{
    // Async-signal-safe, unlike anything that would tidy up through Xlib or libwayland.
    _exit(0);
}

void OnResetSignal(int)
{
    g_resetRequested = 1;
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
    sigset_t reset;
    sigemptyset(&reset);
    sigaddset(&reset, SIGUSR1);
    sigprocmask(SIG_BLOCK, &reset, &g_sleepMask);
    sigdelset(&g_sleepMask, SIGUSR1);
    struct sigaction resetAction = {};
    resetAction.sa_handler = OnResetSignal;
    sigemptyset(&resetAction.sa_mask);
    sigaction(SIGUSR1, &resetAction, nullptr);
    // A dead server shows up as an error from the connection, not as a signal that kills us
    // mid-write.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

const sigset_t* SleepSignalMask()
{
    return &g_sleepMask;
}

bool TakeResetRequest()
{
    if (g_resetRequested == 0)
        return false;
    g_resetRequested = 0;
    return true;
}
