#include "xsaver/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int g_stopWrite = -1;
volatile sig_atomic_t g_stopped = 0;

void OnStopSignal(int)
{
    const int saved = errno;
    g_stopped = 1;
    const char byte = 1;
    // Nonblocking: a full pipe already holds a wake-up.
    if (write(g_stopWrite, &byte, 1) < 0) {
    }
    errno = saved;
}

}  // namespace

int InstallStopSignals()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_stopWrite = fds[1];
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    for (int s : stops)
        sigaction(s, &action, nullptr);
    // A dead server shows up as an I/O error from Xlib, not as a signal that kills us mid-write.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    return fds[0];
}

bool StopRequested(int stopFd)
{
    char bytes[16];
    while (read(stopFd, bytes, sizeof bytes) > 0) {
    }
    return g_stopped != 0;
}
