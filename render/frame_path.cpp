/*
 * Splits an output path into the literal text around an optional frame-number field, then joins
 * those pieces around a frame's digits. A failed parse leaves the path partly filled, so it is
 * usable only after success.
 */
#include "render/frame_path.h"

#include "common/shown_value.h"

namespace {
// The digit loop stops once width passes this, at 209 at most, so long digit runs cannot overflow.
const int kMaxFieldWidth = 20;
}

bool ParseFramePath(const std::string& text, FramePath& path, std::string& error)
{
    path = FramePath();
    // Literal text goes to the prefix until a field switches this to the suffix.
    std::string* out = &path.prefix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        std::size_t j = i + 1;
        if (j < text.size() && text[j] == '%') {
            *out += '%';
            i = j;
            continue;
        }
        bool zeroPad = false;
        if (j < text.size() && text[j] == '0') {
            zeroPad = true;
            ++j;
        }
        int width = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && width <= kMaxFieldWidth)
            width = width * 10 + (text[j++] - '0');
        // "%0d" fails here: its 0 is taken as the pad flag, leaving width 0.
        if (j >= text.size() || text[j] != 'd' || width > kMaxFieldWidth || (zeroPad && width == 0)) {
            error = "unsupported '%' sequence in output path '" + ShownValue(text) +
                    "' (use %d, %04d or %% only)";
            return false;
        }
        if (path.numbered) {
            error = "output path '" + ShownValue(text) + "' has more than one frame-number field";
            return false;
        }
        path.numbered = true;
        path.zeroPad = zeroPad;
        path.fieldWidth = width;
        out = &path.suffix;
        i = j;
    }
    if (!path.numbered)
        path.suffix.swap(path.prefix);
    return true;
}

std::string FramePathFor(const FramePath& path, int frame)
{
    if (!path.numbered)
        return path.suffix;
    // With width 4 and zeroPad, 7 becomes 0007, while 12345 stays whole.
    std::string digits = std::to_string(frame);
    if (static_cast<int>(digits.size()) < path.fieldWidth)
        digits.insert(0, path.fieldWidth - digits.size(), path.zeroPad ? '0' : ' ');
    return path.prefix + digits + path.suffix;
}
