#pragma once
// Reads ~/.xscreensaver for an edit: only a regular file, opened so that nothing waits (a named
// pipe swapped in meanwhile is found, not read), of a size a settings file has, and text that
// XScreenSaver reads as text (no NUL byte).
#include <string>

// At most this many bytes: XScreenSaver's own file is some 30 KB.
constexpr long long kMaxSettingsBytes = 4 << 20;

// Reads `name` into `text`. Returns "" or the reason it is not read (one line, `shown` naming the
// file).
std::string ReadSettings(const std::string& name, const std::string& shown, std::string& text);
