#pragma once
// One full-screen saver per Wayland display: a lock file in the user's runtime folder named after
// the compositor's socket, held with flock() for the saver's life. The kernel drops the lock when
// the process ends however it ends, so a copy that died leaves nothing that holds the next one
// back.
//
// Where no sound lock can be had (no runtime folder, or something not this user's own regular
// file in the lock's place) the saver runs without the guard and says so in one line: an idle
// daemon that starts it again then stacks copies, which one key ends together, while a guard that
// refused would leave the desktop showing, and would let anyone who can put a file in a shared
// runtime folder keep the saver from ever running.
#include <string>

enum class GuardResult {
    Held,      // this copy holds the display; `fd` stays open until it ends
    Taken,     // another copy holds it
    Unguarded  // no sound lock: run without the guard (`why` says what was wrong)
};

// The lock file's path for WAYLAND_DISPLAY `display` (a socket name in `runtimeDir`, or a path);
// empty when there is no runtime folder to put it in.
std::string GuardPath(const std::string& display, const std::string& runtimeDir);

// Why `runtimeDir` (XDG_RUNTIME_DIR, null when unset) gives no lock path; empty when it does.
std::string RuntimeDirProblem(const char* runtimeDir);

// Takes the display's lock without waiting. The file is opened without following a link or
// blocking on a FIFO, and must be a regular file of this user's. `why` is set for Unguarded.
GuardResult TakeDisplayGuard(const std::string& path, int& fd, std::string& why);
