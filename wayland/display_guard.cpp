/*
 * Lets one process at a time hold a display, through an exclusive flock() on a file named for it.
 * An empty path from GuardPath makes TakeDisplayGuard answer Unguarded, while RuntimeDirProblem
 * puts the reason into words. Held is the one result that leaves `fd` open; the others leave it
 * -1.
 */
#include "wayland/display_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/shown_value.h"

std::string GuardPath(const std::string& display, const std::string& runtimeDir)
{
    if (runtimeDir.empty() || runtimeDir[0] != '/' || display.empty())
        return "";
    // A path's slashes become underscores, so that every socket has a name of its own here.
    std::string name = display;
    for (char& c : name)
        if (c == '/')
            c = '_';
    // With /run/user/1000 and wayland-0 this gives /run/user/1000/tovan-wayland-wayland-0.lock.
    return runtimeDir + "/tovan-wayland-" + name + ".lock";
}

std::string RuntimeDirProblem(const char* runtimeDir)
{
    if (runtimeDir == nullptr || *runtimeDir == '\0')
        return "XDG_RUNTIME_DIR is not set";
    if (runtimeDir[0] != '/')
        return "XDG_RUNTIME_DIR '" + ShownValue(runtimeDir) + "' is not an absolute path";
    return "";
}

GuardResult TakeDisplayGuard(const std::string& path, int& fd, std::string& why)
{
    fd = -1;
    why.clear();
    if (path.empty()) {
        why = "no runtime folder";
        return GuardResult::Unguarded;
    }
    const std::string shown = "'" + ShownValue(path) + "'";
    // O_CLOEXEC keeps the descriptor out of a program started by exec, which could otherwise hold
    // the lock after this process ended.
    const int file =
        open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (file < 0) {
        const int code = errno;
        why = code == ELOOP ? shown + " is a symbolic link"
                            : "cannot open " + shown + ": " + std::strerror(code);
        return GuardResult::Unguarded;
    }
    struct stat st;
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        why = fstat(file, &st) != 0  ? "cannot look at " + shown
              : !S_ISREG(st.st_mode) ? shown + " is not a regular file"
                                     : shown + " belongs to another user";
        close(file);
        return GuardResult::Unguarded;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may change errno.
        const int code = errno;
        close(file);
        if (code == EWOULDBLOCK)
            return GuardResult::Taken;
        why = "cannot lock " + shown + ": " + std::strerror(code);
        return GuardResult::Unguarded;
    }
    // The lock lasts as long as this open file, so closing `fd` gives the display up.
    fd = file;
    return GuardResult::Held;
}
