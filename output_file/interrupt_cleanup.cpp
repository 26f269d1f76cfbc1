#include "output_file/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// Written only while g_havePath is 0, so the handler never reads a half-copied path.
char g_path[PATH_MAX];
volatile std::sig_atomic_t g_havePath = 0;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, sigaction, sigprocmask, raise, _exit.
extern "C" void OnInterrupt(int sig)
{
    if (g_havePath)
        unlink(g_path);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(sig, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action of these signals ends the process
}

}  // namespace

void InstallInterruptCleanup()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);  // one cleanup at a time
    for (int sig : kSignals) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;  // e.g. started by nohup: stay as the caller asked
        sigaction(sig, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void SetInterruptCleanupPath(const char* path)
{
    g_havePath = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::size_t length = std::strlen(path);
    if (length >= sizeof g_path)
        return;
    std::memcpy(g_path, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_havePath = 1;
}

void ClearInterruptCleanupPath()
{
    g_havePath = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
