#pragma once
// An interrupted run must not leave the hidden temporary file of a half-written file behind.
// The handler removes the file being written, puts the signal's default action back and raises it
// again, so the run ends killed by that signal (a shell reports 128 + its number: 130 for SIGINT,
// 143 for SIGTERM).

// Handles SIGINT, SIGTERM and SIGHUP, except those the process inherited as ignored. SIGXFSZ is
// ignored, so that a file past the size limit (ulimit -f) is a failed write (EFBIG), said and
// cleaned up, not an end by the signal that leaves the temporary file.
void InstallInterruptCleanup();

// The file a signal now removes; the path is copied into a static buffer. A path too long to
// keep (no such file can be opened) is not kept.
void SetInterruptCleanupPath(const char* path);
// No file to remove any more.
void ClearInterruptCleanupPath();
