#pragma once
// SIGTERM, SIGINT and SIGHUP end the saver at once with status 0, from the handler itself, so
// they work wherever the program waits, even inside Xlib for a server that never answers. Nothing
// is left behind: the shared segment was marked for removal when it was made, and the X server
// frees our window and everything else of a client that goes away.

// Installs the handlers (and ignores SIGPIPE).
void InstallStopSignals();
