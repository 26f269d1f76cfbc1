/*
 * Loads a whole settings file through one descriptor, so the type check and the bytes read concern
 * the same file even if the name is replaced meanwhile.
 */
#include "xscreensaver_list/settings_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string ReadSettings(const std::string& name, const std::string& shown, std::string& text)
{
    text.clear();
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "cannot read '" + shown + "': " + std::strerror(errno);
    struct stat info = {};
    std::string why;
    if (fstat(fd, &info) != 0)
        why = "cannot read '" + shown + "': " + std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "cannot read '" + shown + "': it is no longer a regular file";
    char buffer[65536];
    while (why.empty()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            why = "cannot read '" + shown + "': " + std::strerror(errno);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each append, so memory use stays within one buffer of the limit even if
        // the file grows while being read; exactly 4194304 bytes still passes.
        if (static_cast<long long>(text.size()) > kMaxSettingsBytes)
            why = "'" + shown + "' is larger than 4 MiB, more than a settings file holds";
    }
    close(fd);
    // The offset counts from 0: "ab" followed by a NUL reports byte 2. On any failure `text` may
    // hold partial content.
    const std::size_t nul = text.find('\0');
    if (why.empty() && nul != std::string::npos)
        why = "'" + shown + "' holds a NUL byte (byte " + std::to_string(nul) +
              "), which XScreenSaver does not read as text";
    return why;
}
