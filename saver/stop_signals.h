#pragma once
// SIGTERM, SIGINT and SIGHUP end the saver at once with status 0, from the handler itself, so
// they work wherever the program waits, even inside Xlib or libwayland for a server that never
// answers. Nothing is left behind: shared memory is marked for removal (or is a memfd) when it is
// made, and the display server frees everything of a client that goes away.
//
// SIGUSR1, which screen lockers such as xsecurelock send when their password prompt closes, asks
// for a new start in the same window instead (ResetSaver), cheaper than a new process. Its
// handler only takes note. It stays blocked except while the main loop sleeps in ppoll with
// SleepSignalMask(), so the request wakes that sleep, can never come between the loop's look at
// it and the sleep, and never interrupts a frame or Xlib.
#include <signal.h>

// Installs the handlers, blocks SIGUSR1 outside the sleep (and ignores SIGPIPE).
void InstallStopSignals();

// The signal mask to sleep with: the program's own, with SIGUSR1 let through.
const sigset_t* SleepSignalMask();

// Whether SIGUSR1 came since the last call.
bool TakeResetRequest();
