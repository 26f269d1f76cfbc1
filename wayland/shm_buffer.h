#pragma once
// A wl_shm buffer that holds one output's device pixels of the picture, in XRGB8888, and what it
// misses of the picture since it was last brought up to date.
#include <cstdint>
#include <string>

#include "convert/pixel_format.h"
#include "wayland/buffer_damage.h"
#include "wayland/picture_layout.h"

struct wl_buffer;
struct wl_shm;
struct wl_surface;
struct Frame;

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    PictureRect rect;             // the device pixels it holds (see OutputPlacement)
    int stride = 0;               // bytes from one row to the next
    // Where device pixel (0, 0) would be, so that the conversions write device pixel (x, y) of
    // the rectangle at origin + y * stride + 4 x. The memory before the rectangle is reserved
    // address space that is never touched.
    std::uint8_t* origin = nullptr;
    void* mapping = nullptr;      // the reservation and the buffer's pages after it
    std::size_t mappingSize = 0;
    bool busy = false;            // attached and not yet released by the compositor
    BufferDamage damage;
};

// Makes a buffer for the rectangle `rect` of the picture (its memory a memfd, all of it reserved
// at once, so that a machine short of memory gives an error here, never a fault later). Returns
// false with one line in `error`.
bool MakeShmBuffer(wl_shm* shm, const PictureRect& rect, ShmBuffer& buffer, std::string& error);

void DestroyShmBuffer(ShmBuffer& buffer);

// XRGB8888: red, green, blue at bits 16, 8, 0 of a little-endian word, the top byte 0xff.
bool MakeXrgb8888Format(PixelFormat& format);

// Brings the buffer up to date with `frame` (the last one drawn) at `block`, as ConvertMissed
// does, and reports what changed, in device pixels, with wl_surface.damage_buffer on `surface`.
// Allocates nothing.
void UpdateShmBuffer(ShmBuffer& buffer, const BlockHistory& history, int block, const Frame& frame,
                     const PixelFormat& format, wl_surface* surface);
