/*
 * Names one lock file per display and tries to lock it at once, so that of two copies on the same
 * display the later learns it, while trouble with the file itself yields Unguarded.
 */
#include "wayland/display_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string GuardPath(const std::string& display, const std::string& runtimeDir)
{
    if (runtimeDir.empty() || runtimeDir[0] != '/' || display.empty())
        return "";
    // A path's slashes become underscores, so that every socket has a name of its own here.
    std::string name = display;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return runtimeDir + "/tovan-wayland-" + name + ".lock";
}

GuardResult TakeDisplayGuard(const std::string& path, int& fd)
{
    fd = -1;
    if (path.empty())
        return GuardResult::Unguarded;
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return GuardResult::Unguarded;
    struct stat st;
    // The checks read the open descriptor, not the path, so the file examined is the very one that
    // gets locked.
    if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(file);
        return GuardResult::Unguarded;
    }
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close() may overwrite it.
        const int code = errno;
        close(file);
        return code == EWOULDBLOCK ? GuardResult::Taken : GuardResult::Unguarded;
    }
    fd = file;
    return GuardResult::Held;
}
