/*
 * Defines the help text as a single string that the compiler joins from adjacent literals, so each
 * line needs its own \n.
 */
#include "xscreensaver_list/usage.h"

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the included header is what lets other files link to it.
const char* const kAddToXscreensaverUsage =
    "usage: tovan-add-to-xscreensaver [--program PATH]\n"
    "       tovan-add-to-xscreensaver --remove\n"
    "       tovan-add-to-xscreensaver --help | --version\n"
    "Puts tovan first in XScreenSaver's list of programs in ~/.xscreensaver and chooses it as\n"
    "the one screen saver (mode one), keeping the file's other lines; makes the file where there\n"
    "is none. Where tovan is in the list already it is chosen; where it is chosen already,\n"
    "nothing is changed.\n"
    "  --program PATH  the tovan the entry runs (default: tovan, which XScreenSaver finds in\n"
    "                  its own folder, /usr/libexec/xscreensaver)\n"
    "  --remove        take tovan out of the list again; where it was the chosen one,\n"
    "                  XScreenSaver goes back to its default mode (random)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";
