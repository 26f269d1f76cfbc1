#pragma once
// One full-screen saver per Wayland display: a lock file in the user's runtime folder named after
// the compositor's socket, held with flock() for the saver's life. The kernel drops the lock when
// the process ends however it ends, so a copy that died leaves nothing that holds the next one
// back.
#include <string>

enum class GuardResult {
    Held,      // this copy holds the display; `fd` stays open until it ends
    Taken,     // another copy holds it
    Unguarded  // no runtime folder, or a file that cannot be made: run without the guard
};

// The lock file's path for WAYLAND_DISPLAY `display` (a socket name in `runtimeDir`, or a path);
// empty when there is no runtime folder to put it in.
std::string GuardPath(const std::string& display, const std::string& runtimeDir);

// Takes the display's lock without waiting. The file is opened without following a link and
// must be a regular file of this user's.
GuardResult TakeDisplayGuard(const std::string& path, int& fd);
