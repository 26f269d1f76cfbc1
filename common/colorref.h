#pragma once
// A colour packed as 0x00BBGGRR (red in the low byte), and its split into channels.
#include <cstdint>

#if defined(_WIN32)
// The same type as the Windows headers' own COLORREF (a DWORD), so the shell can include both.
typedef unsigned long COLORREF;
#else
typedef std::uint32_t COLORREF;
#endif

// Splits a COLORREF into red (bits 0-7), green (8-15) and blue (16-23); bits 24-31 are ignored.
inline void SplitColor(COLORREF color, std::int32_t& red, std::int32_t& green, std::int32_t& blue)
{
    red = static_cast<std::int32_t>(color & 0xFF);
    green = static_cast<std::int32_t>((color >> 8) & 0xFF);
    blue = static_cast<std::int32_t>((color >> 16) & 0xFF);
}

// Packs three channels (their low 8 bits) into a COLORREF.
inline COLORREF PackColor(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
