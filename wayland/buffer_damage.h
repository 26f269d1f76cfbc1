#pragma once
// What one buffer misses of the picture: the frames' damage added up since it was last brought up
// to date. A compositor may hold a buffer for several ticks (or all of them, while the surface is
// hidden), so each buffer keeps its own.
#include <cstdint>

#include "convert/pixel_format.h"
#include "image/frame.h"
#include "wayland/picture_layout.h"

class BufferDamage {
public:
    // Rectangles kept before the buffer is simply brought up to date whole.
    static const int kCapacity = 4 * MAX_DAMAGE_RECTS;

    // The buffer is new or its contents unknown: the whole picture.
    void MarkWhole() { whole_ = true; count_ = 0; }
    // A frame was drawn; its damage (the whole picture when it is whole) is missed too.
    void Add(const Frame& frame);
    // The buffer now holds the picture.
    void Clear() { whole_ = false; count_ = 0; framesBehind_ = 0; }

    bool Whole() const { return whole_; }
    // Not whole and only the last frame missed: then that frame's row blocks tell all it needs.
    bool OnlyLastFrame() const { return !whole_ && framesBehind_ == 1; }
    bool Empty() const { return !whole_ && count_ == 0; }
    int Count() const { return count_; }
    const DamageRect& Rect(int i) const { return rects_[i]; }

private:
    bool whole_ = true;
    int framesBehind_ = 0;
    int count_ = 0;
    DamageRect rects_[kCapacity];
};

// Where each changed rectangle goes, in the buffer's own coordinates (wl_surface.damage_buffer).
using DamageSink = void (*)(void* context, const DamageRect& bufferRect);

// Brings a buffer that holds the rectangle `rect` of the picture up to date with `frame` (the last
// one drawn), converting what `damage` says it misses, and gives each rectangle it wrote to
// `sink`: the whole rectangle when the buffer's contents are unknown, else the damage it missed,
// converted with the last frame's row blocks when only it was missed. Picture pixel (x, y) of the
// rectangle goes to origin + y * stride + 4 x; nothing outside the rectangle is written. Allocates
// nothing.
void ConvertMissed(const BufferDamage& damage, const PictureRect& rect, const Frame& frame,
                   const PixelFormat& format, std::uint8_t* origin, int stride, DamageSink sink,
                   void* context);
