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
#include "spiral/animation.h"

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
    void* mapping = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED,
                         fd, 0);
    if (mapping == MAP_FAILED) {
        close(fd);
        error = std::string("cannot map a buffer: ") + std::strerror(errno);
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
    buffer.pixels = static_cast<std::uint8_t*>(mapping);
    buffer.size = static_cast<std::size_t>(size);
    return true;
}

void DestroyShmBuffer(ShmBuffer& buffer)
{
    if (buffer.buffer != nullptr)
        wl_buffer_destroy(buffer.buffer);
    if (buffer.pixels != nullptr)
        munmap(buffer.pixels, buffer.size);
    buffer = ShmBuffer();
}

CRowTarget& ShmBufferTarget(ShmBuffer& buffer, int block)
{
    const PictureRect& rect = buffer.rect;
    if (buffer.block != block) {
        buffer.target.Bind(buffer.pixels, buffer.stride, rect.width, rect.height, rect.x, rect.y, block);
        buffer.block = block;
        buffer.known = false;
    }
    return buffer.target;
}

void KeepShmBufferDraw(ShmBuffer& buffer, const CBlockMask* shown, const CBlockMask& drawn,
                       wl_surface* surface)
{
    const PictureRect& rect = buffer.rect;
    // What the surface showed and what it shows now are black outside their two masks, so they
    // differ only within them; a mask of another extent (a resize since) tells nothing, and
    // DamageBetweenDraws then gives the whole picture.
    static FrameDamage damage;  // large; one draw at a time
    DamageBetweenDraws(shown, drawn, damage);
    for (int i = 0; i < damage.count; ++i) {
        DamageRect r = ScaleRect(damage.rects[i], buffer.block);
        r.left -= rect.x;
        r.right -= rect.x;
        r.top -= rect.y;
        r.bottom -= rect.y;
        if (ClipRect(r, rect.width, rect.height))
            ReportDamage(surface, r);
    }
    buffer.held = drawn;  // of the picture's extent: no allocation once the masks have it
    buffer.known = true;
}
