#include "render/png_output.h"

#include "common/shown_value.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/dib_image.h"
#include "render/interrupt_cleanup.h"
#include "render/output_target.h"

namespace {

// A hidden name in the same folder as `path`, unique to this process and call. Its length does
// not grow with the file's name, so that any name the folder takes can be written through it.
std::string TemporaryNameFor(const std::string& path, unsigned number)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return dir + ".tovan-render-" + std::to_string(getpid()) + "-" + std::to_string(number);
}

// libpng's own handlers print to stderr; the caller reports the failure in one line of its own.
extern "C" void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

// The libpng part. Returns false when libpng reported an error or the writes failed.
bool EncodePng(const CDibImage& image, std::FILE* file, int scale)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    const int width = image.GetWidth() * scale;
    const int height = image.GetHeight() * scale;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each picture row as one device row of RGB, each pixel `scale` times across, written `scale`
    // times.
    for (int y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* bgr = image.GetLinePtr(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = bgr + 3 * (x / scale);
            row[3 * x] = pixel[2];
            row[3 * x + 1] = pixel[1];
            row[3 * x + 2] = pixel[0];
        }
        for (int k = 0; k < scale; ++k)
            png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool HasPicture(const CDibImage& image, std::string& error)
{
    if (image.GetDepth() == 24 && image.GetBits() != nullptr)
        return true;
    error = "no picture to write";
    return false;
}

std::string CannotWrite(const std::string& path, int why)
{
    return "cannot write '" + ShownValue(path) + "': " + (why ? std::strerror(why) : "write failed");
}

// Encodes the picture into `fd` and closes it. On failure `why` is the errno of the failed
// write, flush or close, or 0 when libpng failed on its own.
bool EncodeAndClose(const CDibImage& image, int fd, int scale, int& why)
{
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        why = errno;
        close(fd);
        return false;
    }
    errno = 0;
    const bool written = EncodePng(image, file, scale) && std::fflush(file) == 0 && !std::ferror(file);
    why = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    if (written)
        why = errno;
    return false;
}

// Makes the temporary file for `file` and keeps its name for the signal handler. Returns its
// descriptor, or -1 with errno set. The stop signals wait while the file is made and its name
// kept, so that no moment leaves our file unknown to the handler, nor gives it the name of a
// file that is not ours (one of that name made by another process, in another PID namespace).
int CreateTemporary(const std::string& file, mode_t mode, std::string& temp)
{
    static std::atomic<unsigned> counter{0};
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, sig);
    for (;;) {
        temp = TemporaryNameFor(file, counter++);
        sigprocmask(SIG_BLOCK, &stops, &before);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        const int why = errno;
        if (fd >= 0)
            SetInterruptCleanupPath(temp.c_str());
        sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = why;
        if (fd >= 0 || why != EEXIST)
            return fd;
    }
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

bool WriteInPlace(const CDibImage& image, int scale, const std::string& name,
                  const std::string& path, std::string& error);

// Through a temporary file beside `target.name` (rename replaces atomically only within one file
// system), renamed over it when complete; a replaced file's mode, owner and group are given to
// the new one first, and where that cannot be done the file is written in place instead. `path`
// is the name the user gave, for the error.
bool ReplaceFile(const CDibImage& image, int scale, const std::string& path,
                 const OutputTarget& target, std::string& error)
{
    const bool replacing = target.kind == OutputTarget::kReplace;
    std::string temp;
    const int fd = CreateTemporary(target.name, replacing ? 0600 : 0666, temp);
    int why = 0;
    bool replaced = false;
    if (fd < 0)
        why = errno;
    else if (replacing && !TakeIdentity(fd, target.file)) {
        close(fd);
        unlink(temp.c_str());
        ClearInterruptCleanupPath();
        return WriteInPlace(image, scale, target.name, path, error);
    } else if (!EncodeAndClose(image, fd, scale, why))
        unlink(temp.c_str());
    else if (std::rename(temp.c_str(), target.name.c_str()) != 0) {
        why = errno;
        unlink(temp.c_str());
        if (replacing && why == EBUSY) {
            // The file is a mount point (a single file bind-mounted, as into a container), which
            // no rename replaces: written in place, as the shell's > writes it.
            ClearInterruptCleanupPath();
            return WriteInPlace(image, scale, target.name, path, error);
        }
    } else
        replaced = true;
    ClearInterruptCleanupPath();
    if (!replaced)
        error = CannotWrite(path, why);
    return replaced;
}

// A device, a named pipe (this waits for its reader), a socket, or a regular file that a replace
// could not keep what it is: `name` opened as it is. O_TRUNC does nothing to a device or a pipe,
// and a regular file starts from nothing, as after a shell's >. `path` is the name the user gave.
bool WriteInPlace(const CDibImage& image, int scale, const std::string& name,
                  const std::string& path, std::string& error)
{
    const int fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    int why = errno;
    if (fd >= 0 && EncodeAndClose(image, fd, scale, why))
        return true;
    error = CannotWrite(path, why);
    return false;
}

// Through a copy of the descriptor, which shares its offset and flags (O_APPEND among them).
bool WriteToDescriptor(const CDibImage& image, int scale, int target, const std::string& path,
                       std::string& error)
{
    const int fd = fcntl(target, F_DUPFD_CLOEXEC, 0);
    int why = errno;
    if (fd >= 0 && EncodeAndClose(image, fd, scale, why))
        return true;
    error = CannotWrite(path, why);
    return false;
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

bool WritePng(const CDibImage& image, const std::string& path, std::string& error, int scale)
{
    if (!HasPicture(image, error))
        return false;
    OutputTarget target;
    if (const int why = FindOutputTarget(path, target)) {
        error = CannotWrite(path, why);
        return false;
    }
    switch (target.kind) {
    case OutputTarget::kDescriptor:
        return WriteToDescriptor(image, scale, target.fd, path, error);
    case OutputTarget::kInPlace:
        return WriteInPlace(image, scale, target.name, path, error);
    default:
        return ReplaceFile(image, scale, path, target, error);
    }
}

bool WritePngToStream(const CDibImage& image, std::FILE* file, const std::string& name,
                      std::string& error, int scale)
{
    if (!HasPicture(image, error))
        return false;
    errno = 0;
    const bool encoded = EncodePng(image, file, scale);
    if (!encoded || std::fflush(file) != 0 || std::ferror(file)) {
        error = "cannot write to " + name + ": " + (errno ? std::strerror(errno) : "write failed");
        return false;
    }
    return true;
}

bool CanWritePng(const std::string& path, std::string& error)
{
    OutputTarget target;
    int why = FindOutputTarget(path, target);
    if (why == 0 && (target.kind == OutputTarget::kNewFile || target.kind == OutputTarget::kReplace))
        why = CanCreateBeside(target.name);
    else if (why == 0 && target.kind == OutputTarget::kInPlace)
        why = CanOpenInPlace(target.name);
    if (why == 0)
        return true;
    error = CannotWrite(path, why);
    return false;
}
