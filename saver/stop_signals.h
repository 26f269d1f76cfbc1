#pragma once
// SIGTERM, SIGINT and SIGHUP end the saver at once with status 0, from the handler itself, so
// they work wherever the program waits, even inside Xlib or libwayland for a server that never
// answers. Nothing is left behind: shared memory is marked for removal (or is a memfd) when it is
// made, and the display server frees everything of a client that goes away.

// Installs the handlers (and ignores SIGPIPE).
void InstallStopSignals();
