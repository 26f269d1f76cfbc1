#pragma once
// Runs the animation without a display, as the saver's timer ticks do, and writes PNG frames.
struct RenderOptions;

// The exit status: 0 when every file was written, 1 on an I/O error (reported on stderr).
int RunRender(const RenderOptions& options);
