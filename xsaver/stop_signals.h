#pragma once
// SIGTERM, SIGINT and SIGHUP end the saver the ordinary way: the handler only writes a byte to a
// pipe that the frame loop polls beside the X connection, so the loop wakes at once and leaves
// through the same cleanup as a closed window.

// Installs the handlers; returns the pipe's read end, or -1 when no pipe could be made.
int InstallStopSignals();

// Whether a stop signal has arrived (drains the pipe).
bool StopRequested(int stopFd);
