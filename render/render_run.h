#pragma once
// Runs the animation without a display, as the saver's timer ticks do, and writes PNG frames.

struct RenderOptions;

// The exit status: 0 when every file was written, 1 on an I/O error (reported on stderr).
int RunRender(const RenderOptions& options);

// The frame after `frame` in a run of frames 1 to `last`, or 0 after the last: the frame loop's
// counter, which never steps past `last` and so reaches 2147483647 without overflow.
int NextFrame(int frame, int last);
