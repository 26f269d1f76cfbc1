#include "render/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// As many links as Linux follows in one path name.
const int kMaxLinks = 40;

// The name that the chain of links starting at `path` ends on, which need not exist (a link to
// a file not written yet). A relative link target is relative to its link's folder.
int FollowLinks(const std::string& path, std::string& end)
{
    std::string name = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info = {};
        if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            end = name;
            return 0;
        }
        // st_size is the target's length, except on /proc, whose links say 0.
        std::vector<char> target(static_cast<std::size_t>(info.st_size) + 4096);
        const ssize_t length = readlink(name.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        std::string next(target.data(), static_cast<std::size_t>(length));
        const std::size_t slash = name.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next.insert(0, name, 0, slash + 1);
        name = next;
    }
    return ELOOP;
}

}  // namespace

int FindOutputTarget(const std::string& path, OutputTarget& target)
{
    target = OutputTarget();
    target.name = path;
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        // A new file, or a link to one not written yet; else the reason the path is unusable.
        return errno == ENOENT ? FollowLinks(path, target.name) : errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode)) {
        target.inPlace = true;
        return 0;
    }
    std::string end;
    struct stat endInfo = {};
    if (FollowLinks(path, end) == 0 && stat(end.c_str(), &endInfo) == 0 &&
        endInfo.st_dev == info.st_dev && endInfo.st_ino == info.st_ino) {
        target.name = end;
        return 0;
    }
    // The kernel reached the file by a link that names no path to it, as /proc/self/fd/1 does
    // for a standard output whose file was deleted: only writing in place reaches it.
    target.inPlace = true;
    return 0;
}
