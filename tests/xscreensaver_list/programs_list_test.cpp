// tovan added to XScreenSaver's list: first in it, chosen, every other line kept, and nothing
// changed where tovan is there already.
#include "xscreensaver_list/programs_list.h"

#include <gtest/gtest.h>

namespace {

// The layout that xscreensaver-settings 6.06 writes: `programs:` alone on its line, the list below.
const char kDialogsFile[] =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\trandom\n"
    "selected:\t-1\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tdistort --root\t\t\t\t    \\n\\\n"
    "-\t\t\t\tpopsquares --root\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tgears -root\t\t\t\t    \\n\\\n"
    "\n"
    "pointerHysteresis:\t10\n";

}  // namespace

TEST(AddTovanToPrograms, PutsTovanFirstAndChoosesItKeepingEveryOtherLine)
{
    struct Case { const char* name; std::string before; std::string after; };
    const Case cases[] = {
        {"no file yet", "",
         "programs:\t\"Tovan\"  tovan -root  \\n\nmode:\t\tone\nselected:\t0\n"},
        {"the dialog's file", kDialogsFile,
         "# XScreenSaver Preferences File\n"
         "timeout:\t0:10:00\n"
         "mode:\t\tone\n"
         "selected:\t0\n"
         "\n"
         "programs:\t\t\t\t\t\t\t\t      \\\n"
         "\t\t\t\t\"Tovan\"  tovan -root  \\n\t\\\n"
         "\t\t\t\tdistort --root\t\t\t\t    \\n\\\n"
         "-\t\t\t\tpopsquares --root\t\t\t    \\n\\\n"
         "  GL: \t\t\t\tgears -root\t\t\t\t    \\n\\\n"
         "\n"
         "pointerHysteresis:\t10\n"},
        {"an entry on the resource's own line",
         "programs: \"Swirl\" swirl -root \\n\\\n  distort -root \\n\nmode: random\n",
         "programs:\t\"Tovan\"  tovan -root  \\n\t\\\n\t\t\t\t\"Swirl\" swirl -root \\n\\\n  distort -root \\n\n"
         "mode:\t\tone\nselected:\t0\n"},
        {"a single entry and no line end at the end of the file",
         "lock: False\nprograms: swirl -root",
         "lock: False\nprograms:\t\"Tovan\"  tovan -root  \\n\t\\\n\t\t\t\tswirl -root\nmode:\t\tone\nselected:\t0\n"},
        {"an empty list", "programs:\nselected: 3\n",
         "programs:\t\"Tovan\"  tovan -root  \\n\nselected:\t0\nmode:\t\tone\n"},
        // Text in the list or in a comment that looks like a resource is left alone.
        {"look-alikes", "# mode: random\nprograms: \\\n mode: -root \\n\\\n\n",
         "# mode: random\nprograms: \\\n\t\t\t\t\"Tovan\"  tovan -root  \\n\t\\\n mode: -root \\n\\\n\nmode:\t\tone\nselected:\t0\n"},
        // Names that only resemble tovan's are other programs.
        {"other programs", "programs: tovanish -root \\n\\\n  /opt/xtovan -root \\n\n",
         "programs:\t\"Tovan\"  tovan -root  \\n\t\\\n\t\t\t\ttovanish -root \\n\\\n  /opt/xtovan -root \\n\nmode:\t\tone\nselected:\t0\n"},
    };
    for (const Case& c : cases) {
        const ProgramsListEdit edit = AddTovanToPrograms(c.before, "tovan");
        EXPECT_TRUE(edit.changed) << c.name;
        EXPECT_EQ(edit.text, c.after) << c.name;
        EXPECT_TRUE(ProgramsListHasTovan(edit.text)) << c.name;
        // Run once more: nothing changes.
        const ProgramsListEdit again = AddTovanToPrograms(edit.text, "tovan");
        EXPECT_FALSE(again.changed) << c.name;
        EXPECT_EQ(again.text, edit.text) << c.name;
    }
    EXPECT_EQ(AddTovanToPrograms("", "/opt/tovan/tovan").text,
              "programs:\t\"Tovan\"  /opt/tovan/tovan -root  \\n\nmode:\t\tone\nselected:\t0\n");
}

TEST(AddTovanToPrograms, ChangesNothingWhereTovanIsThereAlready)
{
    const char* files[] = {
        "programs: tovan -root \\n\n",
        "mode: random\nprograms: \\\n  swirl -root \\n\\\n  \"Tovan\"  tovan -root  \\n\\\n\n",
        "programs: \\\n- \"Tovan\" tovan -root \\n\\\n\n",                      // there, switched off
        "programs: \\\n  GL: \"Tovan\" /usr/local/libexec/xscreensaver/tovan --root \\n\n",
        "programs: swirl -root \\n tovan -root \\n\n",                         // two on one line
        "programs: \"Tovan\"\ttovan\n",
    };
    for (const char* file : files) {
        const ProgramsListEdit edit = AddTovanToPrograms(file, "tovan");
        EXPECT_FALSE(edit.changed) << file;
        EXPECT_EQ(edit.text, file);
    }
    // Outside the list it does not count.
    EXPECT_FALSE(ProgramsListHasTovan("# programs: tovan -root\nimageDirectory: tovan\n"));
    EXPECT_FALSE(ProgramsListHasTovan("programs: swirl -root \\n\ntextProgram: tovan -root\n"));
}
