#include "render/png_output.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/pixel_format.h"
#include "image/dib_image.h"
#include "image/frame.h"
#include "render/interrupt_cleanup.h"

namespace {

// A name in the same folder (rename only replaces atomically within one file system), hidden and
// unique to this process and call.
std::string TemporaryNameFor(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// libpng's own handlers print to stderr; the caller reports the failure in one line of its own.
extern "C" void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

// The PNG's R, G, B bytes as an X visual's: 24 bits a pixel, most significant byte first.
bool MakeRgbFormat(PixelFormat& format)
{
    return MakePixelFormat(0xFF0000, 0x00FF00, 0x0000FF, 24, true, format);
}

// The libpng part. Returns false when libpng reported an error or the writes failed.
bool EncodePng(const CDibImage& image, std::FILE* file, int scale)
{
    PixelFormat rgb;
    if (scale > 1 && !MakeRgbFormat(rgb))
        return false;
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
    // At a scale each picture row is one scaled device row, written `scale` times.
    for (int y = 0; scale > 1 && y < image.GetHeight(); ++y) {
        ConvertScaledRect(image, rgb, scale, DamageRect{0, y * scale, width, y * scale + 1},
                          row.data(), width * 3);
        for (int k = 0; k < scale; ++k)
            png_write_row(png, row.data());
    }
    for (int y = 0; scale == 1 && y < height; ++y) {
        const std::uint8_t* bgr = image.GetLinePtr(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = bgr[3 * x + 2];
            row[3 * x + 1] = bgr[3 * x + 1];
            row[3 * x + 2] = bgr[3 * x];
        }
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
    return "cannot write '" + path + "': " + (why ? std::strerror(why) : "write failed");
}

}  // namespace

bool WritePng(const CDibImage& image, const std::string& path, std::string& error, int scale)
{
    if (!HasPicture(image, error))
        return false;
    const std::string temp = TemporaryNameFor(path);
    // Kept before the file exists, so that no moment leaves it unknown to the handler.
    SetInterruptCleanupPath(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = CannotWrite(path, errno);
        ClearInterruptCleanupPath();
        return false;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = CannotWrite(path, errno);
        close(fd);
        unlink(temp.c_str());
        ClearInterruptCleanupPath();
        return false;
    }
    errno = 0;
    const bool encoded = EncodePng(image, file, scale);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !flushed || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = CannotWrite(path, errno ? errno : savedErrno);
        unlink(temp.c_str());
        ClearInterruptCleanupPath();
        return false;
    }
    ClearInterruptCleanupPath();
    return true;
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
    // The folder part with its slash: stat of "notes.txt/" fails with ENOTDIR, as the write would.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat info = {};
    int why = 0;
    if (stat(folder.c_str(), &info) != 0)
        why = errno;
    else if (!S_ISDIR(info.st_mode))
        why = ENOTDIR;
    else if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        why = errno;
    else if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        why = EISDIR;
    if (why == 0)
        return true;
    error = CannotWrite(path, why);
    return false;
}
