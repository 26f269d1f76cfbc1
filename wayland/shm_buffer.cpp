#include "wayland/shm_buffer.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <climits>
#include <cstring>

#include "image/dib_image.h"
#include "image/frame.h"

namespace {

std::string SizeText(const PictureRect& rect)
{
    return std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

void ReportDamage(void* surface, const DamageRect& r)
{
    wl_surface_damage_buffer(static_cast<wl_surface*>(surface), r.left, r.top, r.right - r.left,
                             r.bottom - r.top);
}

}  // namespace

bool MakeXrgb8888Format(PixelFormat& format)
{
    if (!MakePixelFormat(0xff0000, 0xff00, 0xff, 32, false, format))
        return false;
    // The unused top byte all ones, as an opaque alpha would be. weston copies it as it is into
    // its output, whose screenshots (and any reader that takes that byte for alpha) then show a
    // zero byte as transparent, so the picture came out black. The channel tables write it; the
    // whole-byte paths would leave it zero, so they are not used for this format.
    for (std::uint32_t& pixel : format.blue)
        pixel |= 0xff000000u;
    format.wholeBytes = false;
    return true;
}

bool MakeShmBuffer(wl_shm* shm, const PictureRect& rect, ShmBuffer& buffer, std::string& error)
{
    buffer = ShmBuffer();
    const std::int64_t stride = std::int64_t{rect.width} * 4;
    const std::int64_t size = stride * rect.height;
    // A wl_shm pool's size is a 32-bit signed number.
    if (rect.width <= 0 || rect.height <= 0 || size > INT32_MAX) {
        error = "cannot make a buffer of " + SizeText(rect) + " pixels: it is too large";
        return false;
    }
    const int fd = memfd_create("tovan-wayland", MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot make shared memory for a buffer: ") + std::strerror(errno);
        return false;
    }
    // posix_fallocate takes the pages now: a write into a memfd without them would be a SIGBUS.
    if (const int code = posix_fallocate(fd, 0, size)) {
        close(fd);
        error = "cannot make a buffer of " + SizeText(rect) + " pixels: " + std::strerror(code);
        return false;
    }
    const std::int64_t page = sysconf(_SC_PAGESIZE);
    const std::int64_t before = std::int64_t{rect.y} * stride + std::int64_t{rect.x} * 4;
    const std::int64_t reserved = (before + page - 1) / page * page;
    void* mapping = mmap(nullptr, static_cast<std::size_t>(reserved + size), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        close(fd);
        error = std::string("cannot map a buffer: ") + std::strerror(errno);
        return false;
    }
    std::uint8_t* const pixels = static_cast<std::uint8_t*>(mapping) + reserved;
    if (mmap(pixels, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
             fd, 0) == MAP_FAILED) {
        error = std::string("cannot map a buffer: ") + std::strerror(errno);
        munmap(mapping, static_cast<std::size_t>(reserved + size));
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    buffer.buffer = wl_shm_pool_create_buffer(pool, 0, rect.width, rect.height,
                                              static_cast<std::int32_t>(stride),
                                              WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory; the compositor has its own mapping of the fd.
    wl_shm_pool_destroy(pool);
    close(fd);
    buffer.rect = rect;
    buffer.stride = static_cast<int>(stride);
    buffer.origin = pixels - before;
    buffer.mapping = mapping;
    buffer.mappingSize = static_cast<std::size_t>(reserved + size);
    buffer.damage.MarkWhole();
    return true;
}

void DestroyShmBuffer(ShmBuffer& buffer)
{
    if (buffer.buffer != nullptr)
        wl_buffer_destroy(buffer.buffer);
    if (buffer.mapping != nullptr)
        munmap(buffer.mapping, buffer.mappingSize);
    buffer = ShmBuffer();
}

void UpdateShmBuffer(ShmBuffer& buffer, const BlockHistory& history, int block, const Frame& frame,
                     const PixelFormat& format, wl_surface* surface)
{
    ConvertMissed(buffer.damage, history, buffer.rect, block, frame, format, buffer.origin,
                  buffer.stride, ReportDamage, surface);
    buffer.damage.Clear();
}
