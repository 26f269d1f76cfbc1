/*
 * Turns the command line of tovan-render into a RenderOptions. A table ties each option to a field
 * of the caller's struct, and ParseOptions runs the arguments through it, so limits on a single
 * value are checked as that value is read. Rules that join two options come after the table has
 * been worked through, because the options may be given in either order. Only the first problem
 * found is reported.
 */
#include "render/render_options.h"

#include <cstdint>
#include <vector>

#include "image/dib_image.h"
#include "saver/option_parser.h"
#include "spiral/animation.h"

// The limits and defaults in this text repeat those of the option table and of RenderOptions, so a
// change to one needs the same change here. The text holds %d and %%, so it has to be printed as
// data and not passed as a printf format.
const char* const kRenderUsage =
    "usage: tovan-render [--size WxH] [--scale N] [--seed N] [--frames N] [--every K]\n"
    "                    --out PATH\n"
    "       tovan-render --help | --version\n"
    "Renders the spiral animation without a display and writes it as 8-bit RGB PNG.\n"
    "  --size WxH   picture size, 1 to 32767 on each side (default 1024x768); a picture holds\n"
    "               at most 2 GiB (rows of 3 bytes a pixel, padded to 4 bytes), so 32767x21845\n"
    "               is the largest at full width\n"
    "  --scale N    write each pixel of the picture as an N x N block, 1 to 8 (default 1):\n"
    "               the PNG is N times --size, as a saver at scale N shows the picture\n"
    "  --seed N     random seed, 0 to 4294967295 (default: a fresh one each run, printed on\n"
    "               stderr)\n"
    "  --frames N   frames to run before the picture is taken (default 100; 0 gives the black\n"
    "               picture shown before the first frame)\n"
    "  --every K    with a numbered PATH, write only every K-th frame (default 1)\n"
    "  --out PATH   output file, or - for standard output. A field %d or %04d in PATH writes\n"
    "               frames 1 to N to numbered files; %% stands for a percent sign\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

namespace {

// Splits at the first x, so 640x480 gives 640 and 480. The limit passed to ParseDecimal is only
// the upper one, hence the separate tests for 1. Both outputs are set together at the end, and a
// refused text leaves them as they were.
bool ParseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    std::uint64_t w, h;
    // The picture's own limit on a side, not a second literal of it.
    if (x == std::string::npos || !ParseDecimal(text.substr(0, x).c_str(), MAX_PICTURE_EXTENT, w) ||
        !ParseDecimal(text.substr(x + 1).c_str(), MAX_PICTURE_EXTENT, h) || w < 1 || h < 1)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

// Values are stored as they are read, so after a false return `options` may be partly filled, even
// with the size that was just refused.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error)
{
    // Clears what an earlier call left, above all the have flags, which the checks below rely on.
    options = RenderOptions();
    const std::vector<Option> table = {
        ValueOption("size",
                    [&options](const std::string& value, std::string& error) {
                        if (!ParseSize(value, options.width, options.height)) {
                            error = ValueMessage("bad --size '{}': want WxH, each 1 to 32767", value);
                            return false;
                        }
                        // Two sides within range can still make too large a picture: 32767x32767
                        // has rows of 98301 bytes, padded to 98304, which comes to about 3 GiB.
                        if (!CDibImage::FitsSize(options.width, options.height, 24)) {
                            error = "--size " + std::to_string(options.width) + "x" +
                                    std::to_string(options.height) + " is too large: a picture holds at most 2 GiB";
                            return false;
                        }
                        return true;
                    }),
        NumberOption("scale", options.scale, 1, 8, "bad --scale '{}': want a whole number from 1 to 8"),
        NumberOption("seed", options.seed, 0, UINT32_MAX, "bad --seed '{}': want a whole number 0 to 4294967295",
                     &options.haveSeed),
        NumberOption("frames", options.frames, 0, INT32_MAX, "bad --frames '{}': want a whole number 0 to 2147483647"),
        NumberOption("every", options.every, 1, INT32_MAX, "bad --every '{}': want a whole number 1 or more",
                     &options.haveEvery),
        ValueOption("out",
                    [&options](const std::string& value, std::string& error) {
                        if (value.empty()) {
                            error = "--out needs a file name";
                            return false;
                        }
                        if (!ParseFramePath(value, options.out, error))
                            return false;
                        // Assigned either way rather than only set, so a file name read after a -
                        // would turn standard output off again.
                        options.toStdout = value == "-";
                        options.haveOut = true;
                        return true;
                    }),
        LastOption("help", 'h', options.help),
        LastOption("version", 0, options.version),
    };
    if (!ParseOptions(argc, argv, table, {OptionSpelling::Gnu}, error))
        return false;
    // Help and version need no --out, so they return ahead of the checks below. The caller has to
    // look at these two flags before using `out`, which may be unset here.
    if (options.help || options.version)
        return true;
    if (!options.haveOut) {
        error = "no output file: give --out PATH";
        return false;
    }
    // Tests whether --every was given, not its value, so an explicit --every 1 with a plain path
    // is refused too.
    if (options.haveEvery && !options.out.numbered) {
        error = "--every needs a numbered --out PATH, one with %d";
        return false;
    }
    // With --every 30 --frames 20 no frame number is a multiple of 30. Zero frames are let
    // through, since that run writes the black start picture whatever --every says.
    if (options.out.numbered && options.frames > 0 && options.every > options.frames) {
        error = "--every " + std::to_string(options.every) + " is more than --frames " +
                std::to_string(options.frames) + ": no frame would be written";
        return false;
    }
    return true;
}
