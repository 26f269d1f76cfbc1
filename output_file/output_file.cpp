#include "output_file/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/shown_value.h"
#include "output_file/interrupt_cleanup.h"
#include "output_file/output_target.h"

namespace {

// Bytes a copy moves at a time, and a sink gathers before it writes.
const std::size_t kChunk = 1 << 16;

std::string CannotWrite(const std::string& path, int why)
{
    return "cannot write '" + ShownValue(path) + "': " + (why ? std::strerror(why) : "write failed");
}

// What a file that is no regular one is, for the refusal.
const char* KindOf(const OutputTarget& target)
{
    if (target.kind == OutputTarget::kDescriptor)
        return "a name of an open descriptor";
    switch (target.file.st_mode & S_IFMT) {
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    default: return "not a regular file";
    }
}

bool IsStream(const OutputTarget& target)
{
    return target.kind == OutputTarget::kSpecial || target.kind == OutputTarget::kDescriptor;
}

std::string Refusal(const std::string& path, const OutputTarget& target)
{
    return "cannot write '" + ShownValue(path) + "': it is " + KindOf(target) + ", not a regular file";
}

// The stop signals held back while they are: they arrive, and end the run, once the file is
// whole again.
class CHeldStops {
public:
    CHeldStops()
    {
        sigset_t stops;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, sig);
        sigprocmask(SIG_BLOCK, &stops, &before_);
    }
    ~CHeldStops() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    CHeldStops(const CHeldStops&) = delete;
    CHeldStops& operator=(const CHeldStops&) = delete;

private:
    sigset_t before_;
};

bool WriteAll(int fd, const char* data, std::size_t size, int& why)
{
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            why = put < 0 ? errno : EIO;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Bytes into a descriptor, gathered into writes of kChunk. The first failure's errno is kept and
// every later write refused, so that an encoder stops at once.
class CFdSink : public CByteSink {
public:
    explicit CFdSink(int fd) : fd_(fd) { buffer_.reserve(kChunk); }

    bool Write(const void* data, std::size_t size) override
    {
        if (why_ != 0)
            return false;
        const char* bytes = static_cast<const char*>(data);
        if (buffer_.size() + size > kChunk && !Flush())
            return false;
        if (size >= kChunk)
            return WriteAll(fd_, bytes, size, why_);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return true;
    }

    bool Flush()
    {
        if (why_ == 0 && !buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size(), why_))
            return false;
        buffer_.clear();
        return why_ == 0;
    }

    int Why() const { return why_; }

private:
    int fd_;
    int why_ = 0;
    std::vector<char> buffer_;
};

// Runs the writer into `fd` and flushes. Returns 0 or the errno of the failure (EIO where the
// writer failed on its own).
int WriteContent(int fd, const ContentWriter& write)
{
    CFdSink sink(fd);
    const bool written = write(sink);
    if (!sink.Flush())
        return sink.Why();
    return written ? 0 : EIO;
}

// A hidden name in the same folder as `path`, unique to this process and call. Its length does
// not grow with the file's name, so that any name the folder takes can be written through it.
std::string TemporaryNameFor(const std::string& path, unsigned number)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return dir + ".tovan-" + std::to_string(getpid()) + "-" + std::to_string(number);
}

// Makes the temporary file for `file` and keeps its name for the signal handler. Returns its
// descriptor, or -1 with errno set. The stop signals wait while the file is made and its name
// kept, so that no moment leaves our file unknown to the handler, nor gives it the name of a
// file that is not ours (one of that name made by another process, in another PID namespace).
int CreateTemporary(const std::string& file, mode_t mode, std::string& temp)
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        temp = TemporaryNameFor(file, counter++);
        const CHeldStops held;
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            SetInterruptCleanupPath(temp.c_str());
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

// Copies `length` bytes from `from` at `fromAt` to `to` at `toAt`. Returns 0 or the errno.
int CopyRange(int from, off_t fromAt, int to, off_t toAt, off_t length)
{
    std::vector<char> buffer(kChunk);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(length, kChunk));
        const ssize_t got = pread(from, buffer.data(), want, fromAt);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;  // the file got shorter meanwhile
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), toAt + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
        fromAt += got;
        toAt += got;
        length -= got;
    }
    return 0;
}

// The folders for a file without a name, in the order tried: $TMPDIR (else /tmp), then beside
// `file`, so that a /tmp too small for the content does not stop a write the file's own disk takes.
std::vector<std::string> UnnamedFolders(const std::string& file)
{
    std::vector<std::string> folders;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0')
        folders.push_back(tmpdir);
    else
        folders.push_back("/tmp");
    const std::size_t slash = file.rfind('/');
    folders.push_back(slash == std::string::npos ? "." : file.substr(0, slash + 1));
    return folders;
}

// A file without a name in `folder`, for the new content of a file written in place and the old
// bytes it holds: nothing is left of it however the run ends. Where the file system makes no
// unnamed files, a named one is made and unlinked at once, the stop signals held between.
// Returns -1 with errno set where none can be made.
int UnnamedTemporary(const std::string& folder)
{
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/.tovan-XXXXXX";
        const CHeldStops held;
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            unlink(name.c_str());
    }
    return fd;
}

// Whether a write that failed so may go to another folder's disk.
bool FolderFull(int why)
{
    return why == ENOSPC || why == EDQUOT || why == EFBIG || why == EROFS || why == EACCES;
}

// An unnamed file holding a copy of what `write` gives (or of `from`'s first `length` bytes when
// `write` is null), in the first folder of UnnamedFolders that takes it whole. Returns the
// descriptor, or -1 with `why` the errno of the last try.
int UnnamedCopy(const std::string& file, const ContentWriter* write, int from, off_t length, int& why)
{
    why = ENOENT;
    for (const std::string& folder : UnnamedFolders(file)) {
        const int fd = UnnamedTemporary(folder);
        why = fd < 0 ? errno : write != nullptr ? WriteContent(fd, *write) : CopyRange(from, 0, fd, 0, length);
        if (why == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        if (!FolderFull(why) && why != ENOENT && why != ENOTDIR)
            return -1;
    }
    return -1;
}

// Gives the temporary file the replaced file's owner, group and mode (the owner first: a change
// of owner clears the set-user-ID bits).
bool TakeIdentity(int fd, const struct stat& file)
{
    struct stat now = {};
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != file.st_uid || now.st_gid != file.st_gid) &&
        fchown(fd, now.st_uid != file.st_uid ? file.st_uid : static_cast<uid_t>(-1), file.st_gid) != 0)
        return false;
    return fchmod(fd, file.st_mode & 07777) == 0;
}

// Makes the space for `size` bytes in `fd`, now `old` long, without changing what it holds;
// where the file system reserves none (no fallocate), the new content's part past `old` is
// written there first. `ahead` says which. Returns 0 or the errno, the file as it was.
int ReserveSpace(int fd, off_t old, int staged, off_t size, bool& ahead)
{
    ahead = false;
    if (size <= old)
        return 0;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, old, size - old) == 0)
        return 0;
    int why = errno;
    if (why == EOPNOTSUPP || why == ENOSYS) {
        why = CopyRange(staged, old, fd, old, size - old);
        ahead = why == 0;
    }
    // Nor any block it got past the end; a failure to cut it back is not what is reported.
    if (why != 0 && ftruncate(fd, old) != 0)
        return why;
    return why;
}

// The file's old bytes put back after a failed copy. Returns 0 or the errno.
int PutBack(int fd, int backup, off_t old)
{
    if (backup < 0)
        return EIO;
    const int why = CopyRange(backup, 0, fd, 0, old);
    if (why != 0)
        return why;
    return ftruncate(fd, old) == 0 ? 0 : errno;
}

// A regular file that must stay the same file: the content is made whole in an unnamed file
// first, then the space is reserved and it is copied in, the stop signals held. `path` is the
// name the user gave, for the error.
bool WriteInPlace(const std::string& name, const std::string& path, const OutputFileRules& rules,
                  const ContentWriter& write, std::string& error)
{
    int why = 0;
    const int staged = UnnamedCopy(name, &write, -1, 0, why);
    const off_t size = why == 0 ? lseek(staged, 0, SEEK_END) : -1;
    if (why == 0 && size < 0)
        why = errno;
    // Read and write, for the old bytes to put back; a file we may only write has none kept.
    int fd = why != 0 ? -1 : open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool readable = fd >= 0;
    if (why == 0 && fd < 0 && errno == EACCES)
        fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (why == 0 && fd < 0)
        why = errno;
    struct stat info = {};
    if (why == 0 && fstat(fd, &info) != 0)
        why = errno;
    if (why == 0 && !S_ISREG(info.st_mode))
        why = ESTALE;  // swapped for something else since it was looked at
    const off_t old = info.st_size;
    int backup = -1;
    if (why == 0 && readable && old > 0)
        backup = UnnamedCopy(name, nullptr, fd, old, why);
    if (why != 0) {
        error = CannotWrite(path, why);
    } else {
        const CHeldStops held;
        bool ahead = false;
        why = ReserveSpace(fd, old, staged, size, ahead);
        bool touched = false;
        if (why == 0) {
            touched = true;
            why = CopyRange(staged, 0, fd, 0, ahead ? old : size);
        }
        if (why == 0 && size < old && ftruncate(fd, size) != 0)
            why = errno;
        if (why == 0 && rules.sync && fsync(fd) != 0)
            why = errno;
        if (why != 0) {
            error = CannotWrite(path, why);
            if (touched && PutBack(fd, backup, old) != 0)
                error += "; its old content could not be put back";
        }
    }
    if (fd >= 0 && close(fd) != 0 && why == 0) {
        why = errno;
        error = CannotWrite(path, why);
    }
    if (backup >= 0)
        close(backup);
    if (staged >= 0)
        close(staged);
    return why == 0;
}

// Through a temporary file beside `target.name` (rename replaces atomically only within one file
// system), renamed over it when complete; a replaced file's mode, owner and group are given to
// the new one first, and where that cannot be done the file is written in place instead. `path`
// is the name the user gave, for the error.
bool ReplaceFile(const std::string& path, const OutputTarget& target, const OutputFileRules& rules,
                 const ContentWriter& write, std::string& error)
{
    const bool replacing = target.kind == OutputTarget::kReplace;
    std::string temp;
    const int fd = CreateTemporary(target.name, replacing ? 0600 : 0666, temp);
    if (fd < 0) {
        error = CannotWrite(path, errno);
        return false;
    }
    if (replacing && !TakeIdentity(fd, target.file)) {
        close(fd);
        unlink(temp.c_str());
        ClearInterruptCleanupPath();
        return WriteInPlace(target.name, path, rules, write, error);
    }
    int why = WriteContent(fd, write);
    if (why == 0 && rules.sync && fsync(fd) != 0)
        why = errno;
    if (close(fd) != 0 && why == 0)
        why = errno;
    if (why == 0 && std::rename(temp.c_str(), target.name.c_str()) != 0)
        why = errno;
    if (why != 0)
        unlink(temp.c_str());
    ClearInterruptCleanupPath();
    if (replacing && why == EBUSY) {
        // The file is a mount point (a single file bind-mounted, as into a container), which no
        // rename replaces: it is written in place.
        return WriteInPlace(target.name, path, rules, write, error);
    }
    if (why != 0)
        error = CannotWrite(path, why);
    return why == 0;
}

// Writes through `fd`, a descriptor opened for this write (or -1, `openError` saying why not),
// and closes it: a failing close is a failed write.
bool WriteAndClose(int fd, int openError, const std::string& path, const ContentWriter& write,
                   std::string& error)
{
    int why = fd < 0 ? openError : WriteContent(fd, write);
    if (fd >= 0 && close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0)
        error = CannotWrite(path, why);
    return why == 0;
}

// Whether a temporary file can be made beside `file`: its folder exists, we may create files in
// it, and it takes the temporary file's name.
int CanCreateBeside(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    struct stat info = {};
    if (stat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    const std::string temp = TemporaryNameFor(file, UINT_MAX);
    const long nameMax = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (temp.size() >= PATH_MAX || (nameMax > 0 && temp.size() - (slash + 1) > static_cast<std::size_t>(nameMax)))
        return ENAMETOOLONG;
    return 0;
}

// Whether `path` can be opened for writing, without opening it: an open could wait for a pipe's
// reader, or do what opening a device does. A socket is the exception: no open of one succeeds.
int CanOpenInPlace(const std::string& path)
{
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        close(fd);
    }
    return 0;
}

}  // namespace

int WriteToDescriptor(int fd, const ContentWriter& write)
{
    return WriteContent(fd, write);
}

bool WriteOutputFile(const std::string& path, const OutputFileRules& rules, const ContentWriter& write,
                     std::string& error)
{
    OutputTarget target;
    if (const int why = FindOutputTarget(path, target)) {
        error = CannotWrite(path, why);
        return false;
    }
    if (IsStream(target) && !rules.streamsAllowed) {
        error = Refusal(path, target);
        return false;
    }
    switch (target.kind) {
    case OutputTarget::kDescriptor: {
        // Through a copy of the descriptor, which shares its offset and flags (O_APPEND among them).
        const int fd = fcntl(target.fd, F_DUPFD_CLOEXEC, 0);
        return WriteAndClose(fd, fd < 0 ? errno : 0, path, write, error);
    }
    case OutputTarget::kSpecial: {
        // A device, a named pipe (this waits for its reader) or a socket, opened as it is.
        const int fd = open(target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return WriteAndClose(fd, fd < 0 ? errno : 0, path, write, error);
    }
    case OutputTarget::kInPlace:
        return WriteInPlace(target.name, path, rules, write, error);
    default:
        return ReplaceFile(path, target, rules, write, error);
    }
}

bool CanWriteOutputFile(const std::string& path, const OutputFileRules& rules, std::string& error)
{
    OutputTarget target;
    int why = FindOutputTarget(path, target);
    if (why == 0 && IsStream(target) && !rules.streamsAllowed) {
        error = Refusal(path, target);
        return false;
    }
    if (why == 0 && (target.kind == OutputTarget::kNewFile || target.kind == OutputTarget::kReplace))
        why = CanCreateBeside(target.name);
    else if (why == 0 && (target.kind == OutputTarget::kInPlace || target.kind == OutputTarget::kSpecial))
        why = CanOpenInPlace(target.name);
    if (why == 0)
        return true;
    error = CannotWrite(path, why);
    return false;
}
