#pragma once
// The text of ~/.xscreensaver with tovan added to XScreenSaver's list and chosen. XScreenSaver
// runs the programs of its `programs:` resource (one entry a line within the value, each ended
// by \n, the lines joined by a backslash at their end) and, in the mode "one", the entry that
// `selected:` counts from 0. Every other line of the file is kept as it is.
#include <string>

struct ProgramsListEdit {
    bool changed = false;  // false: tovan is in the list already, and the text is left as it is
    std::string text;
};

// `text` is the file as it is ("" for none yet); `program` is what the entry runs ("tovan", or a
// path to a copy elsewhere). tovan's entry, `"Tovan"  PROGRAM -root`, goes first in the list,
// `mode:` becomes `one` and `selected:` 0, each added where the file lacks it. An entry of any
// program whose file is named tovan, enabled or not, counts as tovan there already.
ProgramsListEdit AddTovanToPrograms(const std::string& text, const std::string& program);

// Whether the `programs:` value of `text` has an entry of a program whose file is named tovan.
bool ProgramsListHasTovan(const std::string& text);
