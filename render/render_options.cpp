/*
 * Turns the command line into a RenderOptions, or into a one-line error for the caller to print.
 * ParseRenderOptions walks the words once, splits each into a name and a value, and passes sizes
 * to ParseSize, single numbers to ParseCount and output paths to ParseFramePath. Each value's
 * range is checked as it is read, while rules that tie options together wait until the loop ends,
 * since options come in any order. The usage text repeats the limits and defaults as literals, so
 * a change to one needs the other.
 */
#include "render/render_options.h"

#include "common/shown_value.h"

#include <cstring>

#include "image/dib_image.h"
#include "saver/common_options.h"
#include "spiral/animation.h"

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

// Whole decimal number in [0, max], read as the savers read theirs (digits only: no sign, no
// spaces, no hex), of at most 20 digits.
bool ParseCount(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    return text.size() <= 20 && ParseDecimal(text.c_str(), max, value);
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    // Left unset: the || chain reads them only after both ParseCount calls have succeeded. It also
    // tests npos first, because npos + 1 would wrap to 0.
    std::uint64_t w, h;
    // The picture's own limit on a side, not a second literal of it.
    if (x == std::string::npos || !ParseCount(text.substr(0, x), MAX_PICTURE_EXTENT, w) ||
        !ParseCount(text.substr(x + 1), MAX_PICTURE_EXTENT, h) || w < 1 || h < 1)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error)
{
    // Drops whatever the caller's object held. After a failure it may be partly filled, as options
    // before the bad one are already stored.
    options = RenderOptions();
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // A lone "-" is refused here too; it has a meaning only as the value of --out.
        if (name.size() < 2 || name[0] != '-') {
            error = "unexpected argument '" + ShownValue(name) + "'";
            return false;
        }
        std::string value;
        bool haveValue = false;
        const std::size_t eq = name.find('=');
        // Only the first '=' splits, so --out=a=b.png gives the value a=b.png.
        if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
            haveValue = true;
        }
        // Returns at once, so later words go unread and no --out is demanded; a bad word before it
        // still fails.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--version") {
            options.version = true;
            return true;
        }
        const bool takesValue = name == "--size" || name == "--scale" || name == "--seed" || name == "--frames" ||
                                name == "--every" || name == "--out";
        if (!takesValue) {
            error = "unknown option '" + ShownValue(argv[i]) + "'";
            return false;
        }
        // Tests the flag, not an empty value: "--out=" must reach its own error below rather than
        // swallow the next word.
        if (!haveValue) {
            // The next word is the value unless it is the next option ("--size --frames 5").
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        std::uint64_t number = 0;
        if (name == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                error = "bad --size '" + ShownValue(value) + "': want WxH, each 1 to 32767";
                return false;
            }
            // Measured before --scale. At 32767 wide a row is 98301 bytes, padded to 98304; 21845
            // rows make 2147450880 bytes, just under 2 GiB, and one more row passes it.
            if (!CDibImage::FitsSize(options.width, options.height, 24)) {
                error = "--size " + std::to_string(options.width) + "x" +
                        std::to_string(options.height) +
                        " is too large: a picture holds at most 2 GiB";
                return false;
            }
        } else if (name == "--scale") {
            if (!ParseCount(value, 8, number) || number < 1) {
                error = "bad --scale '" + ShownValue(value) + "': want a whole number from 1 to 8";
                return false;
            }
            options.scale = static_cast<int>(number);
        } else if (name == "--seed") {
            if (!ParseCount(value, UINT32_MAX, number)) {
                error = "bad --seed '" + ShownValue(value) + "': want a whole number 0 to 4294967295";
                return false;
            }
            options.seed = static_cast<std::uint32_t>(number);
            // A flag of its own, because 0 is a valid seed.
            options.haveSeed = true;
        } else if (name == "--frames") {
            if (!ParseCount(value, INT32_MAX, number)) {
                error = "bad --frames '" + ShownValue(value) + "': want a whole number 0 to 2147483647";
                return false;
            }
            options.frames = static_cast<int>(number);
        } else if (name == "--every") {
            // Zero must not get through: CanWriteEveryOutput divides by this number.
            if (!ParseCount(value, INT32_MAX, number) || number < 1) {
                error = "bad --every '" + ShownValue(value) + "': want a whole number 1 or more";
                return false;
            }
            options.every = static_cast<int>(number);
            options.haveEvery = true;
        } else {
            if (value.empty()) {
                error = "--out needs a file name";
                return false;
            }
            if (!ParseFramePath(value, options.out, error))
                return false;
            // Set on each --out, so that the last one wins: "--out - --out a.png" writes the file.
            options.toStdout = value == "-";
            options.haveOut = true;
        }
    }
    if (!options.haveOut) {
        error = "no output file: give --out PATH";
        return false;
    }
    // An explicit --every 1 is refused as well, though 1 is the default.
    if (options.haveEvery && !options.out.numbered) {
        error = "--every needs a numbered --out PATH, one with %d";
        return false;
    }
    // Frames written are multiples of K: 100 by 30 gives 30, 60 and 90, but 20 by 30 gives none.
    // With --frames 0 the picture is frame 0, whatever K is.
    if (options.out.numbered && options.frames > 0 && options.every > options.frames) {
        error = "--every " + std::to_string(options.every) + " is more than --frames " +
                std::to_string(options.frames) + ": no frame would be written";
        return false;
    }
    return true;
}
