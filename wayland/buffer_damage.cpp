#include "wayland/buffer_damage.h"

#include <climits>

#include "image/dib_image.h"

namespace {

// The damage rectangle's part inside the buffer's rectangle and the picture; false when empty.
bool Clip(const DamageRect& d, const PictureRect& rect, const CDibImage& picture, DamageRect& out)
{
    const int right = rect.x + rect.width < picture.GetWidth() ? rect.x + rect.width
                                                              : picture.GetWidth();
    const int bottom = rect.y + rect.height < picture.GetHeight() ? rect.y + rect.height
                                                                 : picture.GetHeight();
    out.left = d.left > rect.x ? d.left : rect.x;
    out.top = d.top > rect.y ? d.top : rect.y;
    out.right = d.right < right ? d.right : right;
    out.bottom = d.bottom < bottom ? d.bottom : bottom;
    return out.left < out.right && out.top < out.bottom;
}

DamageRect InBuffer(const DamageRect& r, const PictureRect& rect)
{
    return DamageRect{r.left - rect.x, r.top - rect.y, r.right - rect.x, r.bottom - rect.y};
}

}  // namespace

void BufferDamage::Add(const Frame& frame)
{
    ++framesBehind_;
    if (whole_)
        return;
    if (frame.whole || count_ + frame.damage.count > kCapacity) {
        MarkWhole();
        return;
    }
    for (int i = 0; i < frame.damage.count; ++i)
        rects_[count_++] = frame.damage.rects[i];
}

void ConvertMissed(const BufferDamage& damage, const PictureRect& rect, const Frame& frame,
                   const PixelFormat& format, std::uint8_t* origin, int stride, DamageSink sink,
                   void* context)
{
    const CDibImage& picture = *frame.picture;
    if (damage.Whole()) {
        // Past the picture's extent (a layout over MAX_PICTURE_EXTENT) the buffer is left as it
        // is: black, as a fresh memfd is.
        ConvertRect(picture, format, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
                    origin, stride);
        sink(context, DamageRect{0, 0, rect.width, rect.height});
    } else if (damage.OnlyLastFrame() && frame.damage.HasRowBlocks()) {
        // Row by row, each row's changed blocks once, however many rectangles share it.
        int top = INT_MAX, bottom = INT_MIN;
        for (int i = 0; i < frame.damage.count; ++i) {
            DamageRect r;
            if (!Clip(frame.damage.rects[i], rect, picture, r))
                continue;
            sink(context, InBuffer(r, rect));
            top = r.top < top ? r.top : top;
            bottom = r.bottom > bottom ? r.bottom : bottom;
        }
        std::uint64_t blocks[MAX_DAMAGE_ROW_WORDS];
        for (int y = top; y < bottom; ++y)
            if (const int words = frame.damage.RowBlocks(y, blocks))
                ConvertRowBlocks(picture, format, y, rect.x, rect.x + rect.width, blocks, words,
                                 origin, stride);
    } else {
        for (int i = 0; i < damage.Count(); ++i) {
            DamageRect r;
            if (!Clip(damage.Rect(i), rect, picture, r))
                continue;
            ConvertRect(picture, format, r.left, r.top, r.right, r.bottom, origin, stride);
            sink(context, InBuffer(r, rect));
        }
    }
}
