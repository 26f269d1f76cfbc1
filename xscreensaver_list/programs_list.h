#pragma once
// The text of ~/.xscreensaver with tovan added to XScreenSaver's list and chosen, or taken out of
// it. XScreenSaver runs the programs of its `programs:` resource (one entry a line within the
// value, each ended by \n, the lines joined by a backslash at their very end) and, in the mode
// "one", the entry that `selected:` counts from 0. The file is read as XScreenSaver 6 reads it
// (measured with the daemon): lines end at a line feed; a backslash followed by a carriage return
// does not join lines; a carriage return or blanks at the end of a value are not part of it;
// resource names are matched in any case; where a resource is set twice the last one counts; an
// entry of blanks only is no entry. Every line the edit need not touch is kept as it is.
#include <string>

// What XScreenSaver makes of the file for tovan.
struct TovanInList {
    int index = -1;       // the first entry of a program whose file is named tovan, or -1
    bool chosen = false;  // mode one with that entry selected: the daemon shows tovan
};

TovanInList FindTovan(const std::string& text);

struct ProgramsListEdit {
    enum Result {
        kNothingToDo,   // add: tovan chosen already; remove: tovan not in the list
        kAdded,         // tovan put first in the list and chosen
        kChosen,        // tovan was in the list; now it is the chosen one
        kRemoved,       // tovan's entries out of the list; the chosen program is still chosen
        kRemovedChosen, // tovan was the chosen one: the mode is XScreenSaver's default, random
        kUnreadable,    // the edit would not give what XScreenSaver reads as asked: not made
    };
    Result result = kNothingToDo;
    std::string text;  // the file's new text (the old where nothing is done)
};

// `text` is the file as it is ("" for none yet); `program` is what the entry runs ("tovan", or a
// path to a copy elsewhere). Where tovan is not in the list its entry, `"Tovan"  PROGRAM -root`,
// goes first; `mode:` becomes `one` and `selected:` tovan's index, each added where the file
// lacks it. An entry of any program whose file is named tovan, enabled or not, is tovan's.
ProgramsListEdit AddTovanToPrograms(const std::string& text, const std::string& program);

// Takes every entry of tovan out of the list (the lines that held nothing else with them); where
// tovan was the chosen one, `mode:` becomes `random`, the mode XScreenSaver starts with by
// default (xscreensaver(1)); a `selected:` past a removed entry is moved down with its program.
ProgramsListEdit RemoveTovanFromPrograms(const std::string& text);
