// tovan-add-to-xscreensaver: puts tovan first in XScreenSaver's list in ~/.xscreensaver and
// chooses it as the one screen saver, keeping every other line of the file; where tovan is in
// the list already, it changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/shown_value.h"
#include "saver/standard_output.h"
#include "tovan_version.h"
#include "xscreensaver_list/programs_list.h"
#include "xscreensaver_list/usage.h"

namespace {

const char kProgram[] = "tovan-add-to-xscreensaver";

// The name that the chain of links starting at `path` ends on, which need not exist yet (a link
// into a dotfiles folder made before the file was); `path` itself when it is no link. A relative
// link is taken from its link's folder.
std::string LinkEnd(std::string path)
{
    for (int links = 0; links < 40; ++links) {
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
            return path;
        std::string next(target, static_cast<std::size_t>(length));
        if (next[0] != '/')
            next.insert(0, path, 0, path.rfind('/') + 1);
        path = next;
    }
    return path;
}

int Fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

std::string CannotSay(const char* what, const std::string& path, int why)
{
    return std::string("cannot ") + what + " '" + ShownValue(path) + "': " + std::strerror(why);
}

bool ReadFile(int fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno != EINTR)
            return false;
        if (put > 0)
            done += static_cast<std::size_t>(put);
    }
    return true;
}

// Writes `text` as the file `path` through a temporary file beside it renamed over it, so that
// XScreenSaver, which reads the file when it blanks, never sees half of it; the file keeps its
// mode. Returns 0 or the errno of the failure.
int ReplaceFile(const std::string& path, const std::string& text, const struct stat* old)
{
    const std::string temp = path + ".tovan-" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int why = 0;
    if ((old != nullptr && fchmod(fd, old->st_mode & 07777) != 0) || !WriteAll(fd, text) || fsync(fd) != 0)
        why = errno;
    if (close(fd) != 0 && why == 0)
        why = errno;
    if (why == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        why = errno;
    if (why != 0)
        unlink(temp.c_str());
    return why;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program = "tovan";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-help" || word == "-h")
            return PrintToStandardOutput(kProgram, kAddToXscreensaverUsage);
        if (word == "--version" || word == "-version")
            return PrintToStandardOutput(kProgram, "tovan " TOVAN_VERSION "\n");
        if (word == "--program" && i + 1 < argc) {
            program = argv[++i];
        } else if (word.compare(0, 10, "--program=") == 0) {
            program = word.substr(10);
        } else {
            return Fail((word == "--program" ? std::string("--program needs a path")
                                             : "unknown option '" + ShownValue(word) + "'") +
                            " (see tovan-add-to-xscreensaver --help)",
                        2);
        }
    }
    // The entry is one word of a line of XScreenSaver's list: no line break, no \n, no quote.
    if (program.empty() || program.find_first_of("\n\\\" \t") != std::string::npos)
        return Fail("--program '" + ShownValue(program) + "' cannot be an entry of XScreenSaver's list" +
                        " (a path without spaces, quotes or backslashes)",
                    2);
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return Fail("HOME is not set: no ~/.xscreensaver to write");
    std::string path = std::string(home) + "/.xscreensaver";
    // A link (a dotfiles folder's, say) stays a link: the file it names is the one written.
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr)
        path = real;
    else
        path = LinkEnd(path);

    std::string text;
    struct stat info = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool exists = fd >= 0;
    if (!exists && errno != ENOENT)
        return Fail(CannotSay("read", path, errno));
    if (exists) {
        const bool read = fstat(fd, &info) == 0 && ReadFile(fd, text);
        const int why = errno;
        close(fd);
        if (!read)
            return Fail(CannotSay("read", path, why));
    }
    const ProgramsListEdit edit = AddTovanToPrograms(text, program);
    if (!edit.changed)
        return PrintToStandardOutput(kProgram, ("tovan is in XScreenSaver's list in '" + ShownValue(path) +
                                                "' already: nothing changed\n").c_str());
    if (const int why = ReplaceFile(path, edit.text, exists ? &info : nullptr))
        return Fail(CannotSay("write", path, why));
    return PrintToStandardOutput(
        kProgram, ("tovan is first in XScreenSaver's list in '" + ShownValue(path) +
                   "' and chosen as the one screen saver; XScreenSaver shows it from its next blanking\n")
                      .c_str());
}
