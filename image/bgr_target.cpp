/*
 * Writes rows of blue, green, red bytes into a borrowed bottom-up image, copied directly at scale
 * 1 and enlarged through scaled_rows otherwise. Bind keeps a pointer to the image and its row 0,
 * so the image must keep its storage until Unbind or the next Bind.
 */
#include "image/bgr_target.h"

#include <cstring>

#include "image/scaled_rows.h"
#include "image/dib_image.h"
#include "image/frame.h"

CBgrTarget::CBgrTarget() : image(nullptr), scale(1), topRow(nullptr), stride(0), width(0), height(0) {}

void CBgrTarget::Bind(CDibImage& target, int s)
{
    // An image of another depth or without storage is held as null, which makes every WriteRow
    // return at once.
    image = target.GetDepth() == 24 && target.GetBits() != nullptr ? &target : nullptr;
    scale = s < 1 ? 1 : s;
    topRow = image != nullptr ? image->GetLinePtr(0) : nullptr;
    stride = image != nullptr ? image->GetStride() : 0;
    width = image != nullptr ? image->GetWidth() : 0;
    height = image != nullptr ? image->GetHeight() : 0;
}

void CBgrTarget::Unbind()
{
    image = nullptr;
}

void CBgrTarget::WriteRow(std::int32_t y, const std::uint8_t* bgr, std::int32_t left, std::int32_t right)
{
    if (image == nullptr)
        return;
    if (scale == 1) {
        if (y < 0 || y >= height)
            return;
        // `right` is exclusive and `bgr` starts at picture column 0, so `from` offsets source and
        // destination alike. With width 100, columns -5 to 20 copy columns 0..19, 60 bytes.
        const std::int32_t from = left > 0 ? left : 0;
        const std::int32_t to = right < width ? right : width;
        if (from >= to)
            return;
        // Bottom-up: row y is y strides before row 0.
        std::memcpy(topRow - y * stride + 3 * static_cast<std::ptrdiff_t>(from), bgr + 3 * from,
                    3 * static_cast<std::size_t>(to - from));
        return;
    }
    // At scale 3, picture row 4 covers device rows 12..14.
    DamageRect r = ScaleRect(DamageRect{left, y, right, y + 1}, scale);
    if (!ClipRect(r, image->GetWidth(), image->GetHeight()))
        return;
    // Bottom-up: the device row below is a stride before.
    std::uint8_t* const at = image->GetLinePtr(r.top) + 3 * static_cast<std::ptrdiff_t>(r.left);
    scaled_rows::ScaleRect<3>(scale, r, at, -static_cast<std::ptrdiff_t>(image->GetStride()),
                              [&](int, int x, int count, std::uint8_t* out) {
                                  std::memcpy(out, bgr + 3 * x, 3 * static_cast<std::size_t>(count));
                              });
}
