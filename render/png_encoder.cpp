#include "render/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "image/dib_image.h"
#include "image/frame.h"

namespace {

// libpng's own handlers print to stderr; the caller reports the failure in one line of its own.
extern "C" void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

extern "C" void PngWrite(png_structp png, png_bytep data, png_size_t size)
{
    if (!static_cast<CByteSink*>(png_get_io_ptr(png))->Write(data, size))
        png_error(png, "write failed");
}

// The sink gathers the bytes itself; its caller flushes it.
extern "C" void PngFlush(png_structp) {}

}  // namespace

bool EncodePng(const CDibImage& image, int scale, CByteSink& sink, std::string& error)
{
    if (image.GetDepth() != 24 || image.GetBits() == nullptr) {
        error = "no picture to write";
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    const int width = image.GetWidth() * scale;
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    png_set_IHDR(png, info, width, image.GetHeight() * scale, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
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
