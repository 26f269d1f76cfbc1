/*
 * Builds the shown text in one walk from the front. Printable ASCII is copied, line breaks and
 * tabs get short escapes, and the length Utf8Sequence returns decides whether the rest is copied,
 * escaped as a code point or escaped as a single byte. Each branch moves on by at least one byte,
 * so the walk ends on malformed input too.
 */
#include "common/shown_value.h"

#include <cstdint>

namespace {

const char kHex[] = "0123456789abcdef";

void AppendByteEscape(std::string& shown, unsigned char byte)
{
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 15];
}

void AppendCodePointEscape(std::string& shown, std::uint32_t point)
{
    shown += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        shown += kHex[(point >> shift) & 15];
}

// The code points shown as escapes although they are valid UTF-8.
bool IsHiddenControl(std::uint32_t point)
{
    return (point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at `at` (2 to 4) with its code point, or 0.
std::size_t Utf8Sequence(const std::string& text, std::size_t at, std::uint32_t& point)
{
    // Plain char may be signed, and bytes from 0x80 up would then fail the range tests.
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    std::uint32_t min;
    // C0 and C1 could start only overlong forms, and F5 and above only points past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Six more bits per byte: E2 80 AE goes 0x2, 0x80, 0x202E.
        point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and what lies past U+10FFFF are no UTF-8.
    if (point < min || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace

std::string ShownValue(const std::string& value)
{
    std::string shown;
    shown.reserve(value.size());
    for (std::size_t at = 0; at < value.size();) {
        const unsigned char byte = static_cast<unsigned char>(value[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\')
                shown += '\\';
            shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            shown += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
            ++at;
            continue;
        }
        std::uint32_t point = 0;
        const std::size_t length = byte < 0x80 ? 0 : Utf8Sequence(value, at, point);
        if (length == 0) {
            // Only the lead byte is consumed, so what follows is examined afresh: E2 41 shows as
            // \xe2A.
            AppendByteEscape(shown, byte);
            ++at;
        } else if (IsHiddenControl(point)) {
            AppendCodePointEscape(shown, point);
            at += length;
        } else {
            shown.append(value, at, length);
            at += length;
        }
    }
    return shown;
}
