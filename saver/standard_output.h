#pragma once
// What a Linux program prints on standard output (its help, its version, a note), written so that
// a failure is said rather than silent: a reader that went away (EPIPE: SIGPIPE is ignored for it,
// so the write fails instead of killing the program with no word), a full disk, or a standard
// output that is closed. The failure is one line on stderr, "PROGRAM: cannot write to standard
// output: REASON".

// Writes `text` and flushes it. Returns the exit status: 0, or 1 after the line on stderr.
int PrintToStandardOutput(const char* program, const char* text);

// Ignores SIGPIPE for the rest of the run, so that a write to a pipe whose reader went away
// fails with EPIPE, which the program reports.
void IgnoreBrokenPipes();
