#pragma once
// A value from the user (an argument, a file name, an environment variable) as a one-line message
// shows it. Messages are one line on stderr, and a value is shown as it was given, so that the
// user recognises it; but a line break in it would split the message, and a terminal's control
// sequence (ESC [ 31 m ...) would be obeyed rather than shown. So every control character is
// written as an escape: \n, \r, \t, \\ for the backslash itself (so that the shown text reads back
// one way), \xHH for other bytes below 0x20, DEL and bytes that are not UTF-8, and \uHHHH for the
// C1 controls (U+0080 to U+009F, which some terminals also obey), the line and paragraph
// separators and the bidirectional overrides and isolates (which reorder what follows them).
// Other UTF-8 text, Japanese file names for instance, is shown as it is.
#include <string>

std::string ShownValue(const std::string& value);
