#include "output_file/output_target.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace {

// As many links as Linux follows in one path name.
const int kMaxLinks = 40;

// The number `text` holds from `from` to its end: digits only, at most INT_MAX; or -1.
int DescriptorNumber(const std::string& text, std::size_t from)
{
    if (from >= text.size() || text.size() - from > 10)
        return -1;
    long long number = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number <= INT_MAX ? static_cast<int>(number) : -1;
}

// The name that the chain of links starting at `path` ends on, which need not exist (a link to
// a file not written yet); or the descriptor a name on the way stands for (`fd`, else -1). A
// relative link target is relative to its link's folder.
int FollowLinks(const std::string& path, std::string& end, int& fd)
{
    std::string name = path;
    fd = -1;
    for (int links = 0; links <= kMaxLinks; ++links) {
        // Before the kernel's own link for it: /proc/self/fd/1 reads as the file's path, which
        // is another way to that file, not to the descriptor and its offset.
        fd = DescriptorNamed(name);
        if (fd >= 0)
            return 0;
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

// The folder part of `file` with its slash ("." for a bare name): stat of "notes.txt/" fails
// with ENOTDIR, as a file made in it would.
std::string FolderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash + 1);
}

bool InGroup(gid_t group)
{
    if (group == getegid())
        return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    const int got = count > 0 ? getgroups(count, groups.data()) : 0;
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    return false;
}

// Whether a new file renamed over `file` can be what `file` is: the same single name (a second
// hard link would keep the old bytes), a folder we may write, an owner and group we may give it
// (root any; anyone else only their own file, in a group of theirs), and nothing that the rename
// would drop (extended attributes: an ACL, a security label, a user's own).
bool ReplaceKeepsFile(const std::string& file, const struct stat& info)
{
    if (info.st_nlink != 1)
        return false;
    if (faccessat(AT_FDCWD, FolderOf(file).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    if (geteuid() != 0 && (info.st_uid != geteuid() || !InGroup(info.st_gid)))
        return false;
    const ssize_t attributes = listxattr(file.c_str(), nullptr, 0);
    return attributes == 0 || (attributes < 0 && errno == ENOTSUP);
}

}  // namespace

int DescriptorNamed(const std::string& name)
{
    if (name == "/dev/stdin")
        return 0;
    if (name == "/dev/stdout")
        return 1;
    if (name == "/dev/stderr")
        return 2;
    const std::string ownProc = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"), ownProc}) {
        if (name.compare(0, folder.size(), folder) == 0)
            return DescriptorNumber(name, folder.size());
    }
    return -1;
}

int FindOutputTarget(const std::string& path, OutputTarget& target)
{
    target = OutputTarget();
    target.name = path;
    std::string end;
    int fd = -1;
    const int followed = FollowLinks(path, end, fd);
    if (fd >= 0) {
        // Written as the shell's >&N would: a descriptor not open for writing is refused so.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            return EBADF;
        target.kind = OutputTarget::kDescriptor;
        target.fd = fd;
        return 0;
    }
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0) {
        // A new file, or a link to one not written yet; else the reason the path is unusable.
        if (errno != ENOENT)
            return errno;
        target.name = end;
        return followed;
    }
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    target.file = info;
    if (!S_ISREG(info.st_mode)) {
        target.kind = OutputTarget::kSpecial;
        return 0;
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    struct stat endInfo = {};
    if (followed == 0 && stat(end.c_str(), &endInfo) == 0 && endInfo.st_dev == info.st_dev &&
        endInfo.st_ino == info.st_ino) {
        target.name = end;
        target.kind = ReplaceKeepsFile(end, info) ? OutputTarget::kReplace : OutputTarget::kInPlace;
        return 0;
    }
    // The kernel reached the file by a link that names no path to it: only writing in place
    // reaches it.
    target.kind = OutputTarget::kInPlace;
    return 0;
}
