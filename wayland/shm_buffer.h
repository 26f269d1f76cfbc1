#pragma once
// A wl_shm buffer that holds one output's device pixels of the picture, in XRGB8888, drawn
// straight into by the row renderer, and the mask of its last draw (what it holds).
#include <cstdint>
#include <string>

#include "convert/xrgb_target.h"
#include "image/block_mask.h"
#include "wayland/picture_layout.h"

struct wl_buffer;
struct wl_shm;
struct wl_surface;

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    PictureRect rect;             // the device pixels it holds (see OutputPlacement)
    int stride = 0;               // bytes from one row to the next
    std::uint8_t* pixels = nullptr;  // the rectangle's device pixel (0, 0), the mapping's start
    std::size_t size = 0;
    bool busy = false;            // attached and not yet released by the compositor
    // The row renderer's target of the pixels, bound at the block it was last drawn at (0: none).
    CXrgb8888Target target;
    int block = 0;
    // What the last draw wrote (every pixel outside it black); `known` false while the pixels
    // hold nothing drawn (a new buffer, a new block or picture).
    CBlockMask held;
    bool known = false;
};

// Makes a buffer for the rectangle `rect` of the picture (its memory a memfd, all of it reserved
// at once, so that a machine short of memory gives an error here, never a fault later). Returns
// false with one line in `error`.
bool MakeShmBuffer(wl_shm* shm, const PictureRect& rect, ShmBuffer& buffer, std::string& error);

void DestroyShmBuffer(ShmBuffer& buffer);

// The buffer's memory as the row renderer's target at `block` (bound anew, and its mask
// forgotten, when the block changed). The draw into it takes `buffer.known ? &buffer.held :
// nullptr` as the mask of what it holds.
CRowTarget& ShmBufferTarget(ShmBuffer& buffer, int block);

// After a draw of mask `drawn` into the buffer: reports with wl_surface.damage_buffer on
// `surface`, in the buffer's device pixels, what differs from the picture the surface showed
// last (`shown`, the mask of that buffer's draw; null when what the surface shows is not known:
// then the whole buffer), and keeps `drawn` as what the buffer holds. The shown buffer may be
// this one. Allocates nothing once the masks have the picture's extent.
void KeepShmBufferDraw(ShmBuffer& buffer, const CBlockMask* shown, const CBlockMask& drawn,
                       wl_surface* surface);
