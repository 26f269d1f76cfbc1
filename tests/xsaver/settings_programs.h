#pragma once
// The end of a ~/.xscreensaver as xscreensaver-settings 6.06 writes it: `programs:` alone on its
// line, four programs below it (one switched off), then the next setting. The daemon tests put
// their own settings before it.
#define XSCREENSAVER_SETTINGS_PROGRAMS                                  \
    "programs:\t\t\t\t\t\t\t\t      \\\n"                            \
    "\t\t\t\tdistort --root\t\t\t\t    \\n\\\n"                         \
    "\t\t\t\tpenrose --root\t\t\t\t    \\n\\\n"                         \
    "-\t\t\t\tpopsquares --root\t\t\t    \\n\\\n"                       \
    "\t\t\t\tswirl --root\t\t\t\t    \\n\\\n"                           \
    "\n"                                                                \
    "pointerHysteresis:\t10\n"
