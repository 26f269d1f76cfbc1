// tovan added to XScreenSaver's list: first in it, chosen, every other line kept; chosen where it
// is listed; nothing changed where it is chosen already; and taken out again. The file is read
// as XScreenSaver 6.06 reads it (tests/xsaver/xscreensaver_file_test.cpp holds the daemon to it).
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
        EXPECT_EQ(edit.result, ProgramsListEdit::kAdded) << c.name;
        EXPECT_EQ(edit.text, c.after) << c.name;
        EXPECT_TRUE(FindTovan(edit.text).chosen) << c.name;
        // Run once more: nothing changes.
        const ProgramsListEdit again = AddTovanToPrograms(edit.text, "tovan");
        EXPECT_EQ(again.result, ProgramsListEdit::kNothingToDo) << c.name;
        EXPECT_EQ(again.text, edit.text) << c.name;
    }
    EXPECT_EQ(AddTovanToPrograms("", "/opt/tovan/tovan").text,
              "programs:\t\"Tovan\"  /opt/tovan/tovan -root  \\n\nmode:\t\tone\nselected:\t0\n");
}

TEST(AddTovanToPrograms, ChoosesTovanWhereItIsListedAndChangesNothingWhereItIsChosen)
{
    struct Case { const char* before; ProgramsListEdit::Result result; const char* after; };
    const Case cases[] = {
        // Listed, the mode random or another program chosen: chosen, nothing else changed.
        {"programs: tovan -root \\n\n", ProgramsListEdit::kChosen,
         "programs: tovan -root \\n\nmode:\t\tone\nselected:\t0\n"},
        {"mode: random\nprograms: \\\n  swirl -root \\n\\\n  \"Tovan\"  tovan -root  \\n\\\n\nselected: -1\n",
         ProgramsListEdit::kChosen,
         "mode:\t\tone\nprograms: \\\n  swirl -root \\n\\\n  \"Tovan\"  tovan -root  \\n\\\n\nselected:\t1\n"},
        {"programs: \\\n- \"Tovan\" tovan -root \\n\\\n\nmode: one\nselected: 3\n", ProgramsListEdit::kChosen,
         "programs: \\\n- \"Tovan\" tovan -root \\n\\\n\nmode:\t\tone\nselected:\t0\n"},  // switched off: the daemon runs it chosen
        {"programs: \\\n  GL: \"Tovan\" /usr/local/libexec/xscreensaver/tovan --root \\n\n", ProgramsListEdit::kChosen,
         "programs: \\\n  GL: \"Tovan\" /usr/local/libexec/xscreensaver/tovan --root \\n\nmode:\t\tone\nselected:\t0\n"},
        {"programs: swirl -root \\n tovan -root \\n\nmode: blank\n", ProgramsListEdit::kChosen,  // two on one line
         "programs: swirl -root \\n tovan -root \\n\nmode:\t\tone\nselected:\t1\n"},
        // Blank entries are no entries: the daemon counts tovan as the second.
        {"programs: swirl -root \\n\\\n  \\n\\\n  tovan -root \\n\n", ProgramsListEdit::kChosen,
         "programs: swirl -root \\n\\\n  \\n\\\n  tovan -root \\n\nmode:\t\tone\nselected:\t1\n"},
        // The later of two settings is the one the daemon takes: both now say the same.
        {"mode: one\nselected: 0\nprograms: tovan -root \\n swirl -root \\n\nmode: random\n", ProgramsListEdit::kChosen,
         "mode:\t\tone\nselected:\t0\nprograms: tovan -root \\n swirl -root \\n\nmode:\t\tone\n"},
        // A selected: not written plainly: written so (the daemon reads 0x1 as 1, 010 maybe as 8).
        {"programs: swirl \\n tovan \\n\nmode: one\nselected: 0x1\n", ProgramsListEdit::kChosen,
         "programs: swirl \\n tovan \\n\nmode:\t\tone\nselected:\t1\n"},
        {"programs: swirl \\n tovan \\n\nmode: one\nselected: 01\n", ProgramsListEdit::kChosen,
         "programs: swirl \\n tovan \\n\nmode:\t\tone\nselected:\t1\n"},
        // Chosen already, in any case of the names, with carriage returns after simple values.
        {"programs: \"Tovan\"\ttovan\nmode: one\nselected: 0\n", ProgramsListEdit::kNothingToDo, nullptr},
        {"Mode: One\r\nSelected: 1\r\nprograms: swirl -root \\n tovan -root \\n\r\n", ProgramsListEdit::kNothingToDo, nullptr},
        // Chosen in the first list, but the second, later one counts: tovan is not in it.
        {"mode: one\nselected: 0\nprograms: tovan -root \\n\nprograms: swirl -root \\n\n", ProgramsListEdit::kAdded,
         "mode:\t\tone\nselected:\t0\nprograms: tovan -root \\n\nprograms:\t\"Tovan\"  tovan -root  \\n\t\\\n\t\t\t\tswirl -root \\n\n"},
    };
    for (const Case& c : cases) {
        const ProgramsListEdit edit = AddTovanToPrograms(c.before, "tovan");
        EXPECT_EQ(edit.result, c.result) << c.before;
        EXPECT_EQ(edit.text, c.after ? c.after : c.before) << c.before;
        EXPECT_TRUE(FindTovan(edit.text).chosen) << edit.text;
    }
    // Outside the list it does not count.
    EXPECT_EQ(FindTovan("# programs: tovan -root\nimageDirectory: tovan\n").index, -1);
    EXPECT_EQ(FindTovan("programs: swirl -root \\n\ntextProgram: tovan -root\n").index, -1);
}

TEST(AddTovanToPrograms, ReadsACarriageReturnAsTheDaemonDoes)
{
    // A backslash before a carriage return joins no lines: the daemon's list is the first line
    // alone, in which tovan is not, and the lines after it are no part of it.
    const std::string crlf = "mode: random\r\nprograms: swirl -root \\n\\\r\n  tovan -root \\n\r\nselected: 1\r\n";
    EXPECT_EQ(FindTovan(crlf).index, -1);
    const ProgramsListEdit edit = AddTovanToPrograms(crlf, "tovan");
    EXPECT_EQ(edit.result, ProgramsListEdit::kAdded);
    EXPECT_EQ(edit.text,
              "mode:\t\tone\r\nprograms:\t\"Tovan\"  tovan -root  \\n\t\\\n\t\t\t\tswirl -root \\n\\\r\n"
              "  tovan -root \\n\r\nselected:\t0\r\n");
    EXPECT_TRUE(FindTovan(edit.text).chosen);
    // The list on its own line after a backslash and a carriage return: the same.
    const ProgramsListEdit own = AddTovanToPrograms("programs: \\\r\n  swirl -root \\n\r\n", "tovan");
    EXPECT_EQ(own.result, ProgramsListEdit::kAdded);
    EXPECT_TRUE(FindTovan(own.text).chosen) << own.text;
}

TEST(RemoveTovanFromPrograms, TakesTovansLinesOutAndGivesBackTheDefaultModeWhereItWasChosen)
{
    struct Case { const char* name; std::string before; ProgramsListEdit::Result result; std::string after; };
    const std::string added = AddTovanToPrograms(kDialogsFile, "tovan").text;
    const Case cases[] = {
        {"the dialog's file, tovan added", added, ProgramsListEdit::kRemovedChosen,
         std::string(kDialogsFile).replace(std::string(kDialogsFile).find("selected:\t-1"), 12, "selected:\t0")},
        {"made by the command", AddTovanToPrograms("", "tovan").text, ProgramsListEdit::kRemovedChosen,
         "programs:\t\nmode:\t\trandom\nselected:\t0\n"},
        {"first on the resource's line", "programs: \"Tovan\" tovan -root \\n\\\n  swirl -root \\n\nmode: one\nselected: 0\n",
         ProgramsListEdit::kRemovedChosen, "programs: \\\n  swirl -root \\n\nmode:\t\trandom\nselected: 0\n"},
        {"the last entry", "programs: \\\n  swirl -root \\n\\\n  tovan -root \\n\nlock: False\n",
         ProgramsListEdit::kRemoved, "programs: \\\n  swirl -root \\n\nlock: False\n"},
        {"between two on one line", "programs: swirl -root \\n tovan -root \\n penrose -root \\n\n",
         ProgramsListEdit::kRemoved, "programs: swirl -root \\n penrose -root \\n\n"},
        // Another program chosen after tovan: still chosen, its index one less.
        {"another chosen after it", "mode: one\nselected: 2\nprograms: \\\n  swirl \\n\\\n  tovan \\n\\\n  penrose \\n\n",
         ProgramsListEdit::kRemoved, "mode: one\nselected:\t1\nprograms: \\\n  swirl \\n\\\n  penrose \\n\n"},
        {"two of it, switched off", "programs: \\\n- tovan -root \\n\\\n  swirl \\n\\\n  GL: /opt/tovan \\n\\\n\n",
         ProgramsListEdit::kRemoved, "programs: \\\n  swirl \\n\\\n\n"},
        {"not there", "programs: swirl -root \\n\n# tovan -root\n", ProgramsListEdit::kNothingToDo,
         "programs: swirl -root \\n\n# tovan -root\n"},
        {"no file", "", ProgramsListEdit::kNothingToDo, ""},
    };
    for (const Case& c : cases) {
        const ProgramsListEdit edit = RemoveTovanFromPrograms(c.before);
        EXPECT_EQ(edit.result, c.result) << c.name;
        EXPECT_EQ(edit.text, c.after) << c.name;
        EXPECT_EQ(FindTovan(edit.text).index, -1) << c.name;
        EXPECT_EQ(RemoveTovanFromPrograms(edit.text).result, ProgramsListEdit::kNothingToDo) << c.name;
    }
}
