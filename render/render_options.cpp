#include "render/render_options.h"

#include <cstring>

const char* const kRenderUsage =
    "usage: tovan-render [--size WxH] [--seed N] [--frames N] [--every K] --out PATH\n"
    "Renders the spiral animation without a display and writes it as 8-bit RGB PNG.\n"
    "  --size WxH   picture size, 1 to 32767 on each side (default 1024x768)\n"
    "  --seed N     random seed, 0 to 4294967295 (default: the current time, printed on stderr)\n"
    "  --frames N   frames to run before the picture is taken (default 100; 0 gives the black\n"
    "               picture shown before the first frame)\n"
    "  --every K    with a numbered PATH, write only every K-th frame (default 1)\n"
    "  --out PATH   output file. A field %d or %04d in PATH writes frames 1 to N to numbered\n"
    "               files; %% stands for a percent sign\n"
    "  --help       show this text\n";

namespace {

// Whole decimal number in [0, max], digits only: no sign, no spaces, no hex.
bool ParseCount(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max)
            return false;
    }
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    std::uint64_t w, h;
    if (x == std::string::npos || !ParseCount(text.substr(0, x), 32767, w) ||
        !ParseCount(text.substr(x + 1), 32767, h) || w < 1 || h < 1)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions& options, std::string& error)
{
    options = RenderOptions();
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool haveValue = false;
        const std::size_t eq = name.find('=');
        if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.erase(eq);
            haveValue = true;
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        const bool takesValue = name == "--size" || name == "--seed" || name == "--frames" ||
                                name == "--every" || name == "--out";
        if (!takesValue) {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return false;
        }
        if (!haveValue) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        std::uint64_t number = 0;
        if (name == "--size") {
            if (!ParseSize(value, options.width, options.height)) {
                error = "bad --size '" + value + "': want WxH, each 1 to 32767";
                return false;
            }
        } else if (name == "--seed") {
            if (!ParseCount(value, UINT32_MAX, number)) {
                error = "bad --seed '" + value + "': want a whole number 0 to 4294967295";
                return false;
            }
            options.seed = static_cast<std::uint32_t>(number);
            options.haveSeed = true;
        } else if (name == "--frames") {
            if (!ParseCount(value, INT32_MAX, number)) {
                error = "bad --frames '" + value + "': want a whole number 0 to 2147483647";
                return false;
            }
            options.frames = static_cast<int>(number);
        } else if (name == "--every") {
            if (!ParseCount(value, INT32_MAX, number) || number < 1) {
                error = "bad --every '" + value + "': want a whole number 1 or more";
                return false;
            }
            options.every = static_cast<int>(number);
        } else {
            if (value.empty()) {
                error = "--out needs a file name";
                return false;
            }
            if (!ParseFramePath(value, options.out, error))
                return false;
            options.haveOut = true;
        }
    }
    if (!options.haveOut) {
        error = "no output file: give --out PATH";
        return false;
    }
    return true;
}
