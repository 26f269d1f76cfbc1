#include "image/bgr_target.h"

#include <cstring>

#include "image/scaled_rows.h"
#include "image/dib_image.h"
#include "image/frame.h"

CBgrTarget::CBgrTarget() : image(nullptr), scale(1) {}

void CBgrTarget::Bind(CDibImage& target, int s)
{
    image = target.GetDepth() == 24 && target.GetBits() != nullptr ? &target : nullptr;
    scale = s < 1 ? 1 : s;
}

void CBgrTarget::Unbind()
{
    image = nullptr;
}

void CBgrTarget::WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left, std::int32_t right)
{
    if (image == nullptr)
        return;
    DamageRect r = ScaleRect(DamageRect{left, y, right, y + 1}, scale);
    if (!ClipRect(r, image->GetWidth(), image->GetHeight()))
        return;
    // Bottom-up: the device row below is a stride before.
    std::uint8_t* const at = image->GetLinePtr(r.top) + 3 * static_cast<std::ptrdiff_t>(r.left);
    if (scale == 1) {
        std::memcpy(at, bgr + 3 * r.left, 3 * static_cast<std::size_t>(r.right - r.left));
        return;
    }
    scaled_rows::ScaleRect<3>(scale, r, at, -static_cast<std::ptrdiff_t>(image->GetStride()),
                              [&](int, int x, int count, std::uint8_t* out) {
                                  std::memcpy(out, bgr + 3 * x, 3 * static_cast<std::size_t>(count));
                              });
}
