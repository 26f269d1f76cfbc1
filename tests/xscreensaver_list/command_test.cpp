// tovan-add-to-xscreensaver as a user runs it: the file it writes or leaves, what it says, and
// its exit status. (The daemon's side, that XScreenSaver then runs tovan, is tested in
// tests/xsaver/daemon_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "test_files.h"

namespace {

// What one run left behind: its exit status, or -1 if it did not exit normally, and all it wrote
// on stdout and stderr.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command with `args` and HOME set to `home` ("-" for no HOME at all).
CommandRun RunCommandIn(const TempDir& scratch, const std::string& home, const std::string& args = "")
{
    const std::string out = scratch / "run.out";
    const std::string err = scratch / "run.err";
    const std::string env = home == "-" ? "env -u HOME " : "env HOME='" + home + "' ";
    // The paths stand in single quotes and so must contain none. `args` is spliced in bare, so the
    // shell splits and expands it: a case can quote a path with a space or build a byte with
    // printf.
    const int raw = std::system((env + "'" TOVAN_ADD_TO_XSCREENSAVER_EXE "' " + args + " >'" + out + "' 2>'" + err +
                                 "' </dev/null").c_str());
    CommandRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(out), ReadWholeFile(err)};
    // Removed once read, as some tests use the scratch folder itself as HOME.
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

// The whole file as written for a home that had none. The entry ends in a backslash and an n as
// two characters, then the real newline; `selected` counts from 0, so 0 is the first entry.
const char kTovanFirst[] = "programs:\t\"Tovan\"  tovan -root  \\n\nmode:\t\tone\nselected:\t0\n";

}  // namespace

TEST(AddToXscreensaverCommand, WritesTheFileOnceAndSaysSo)
{
    TempDir scratch;
    ASSERT_EQ(mkdir((scratch / "home").c_str(), 0755), 0);
    const std::string file = scratch / "home/.xscreensaver";
    const CommandRun first = RunCommandIn(scratch, scratch / "home");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "tovan is first in XScreenSaver's list in '" + file +
                             "' and chosen as the one screen saver; XScreenSaver shows it from its next blanking\n");
    EXPECT_EQ(ReadWholeFile(file), kTovanFirst);

    // The second run must find its own entry and leave the file byte for byte the same, rather
    // than add a second one.
    const CommandRun again = RunCommandIn(scratch, scratch / "home");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "tovan is in XScreenSaver's list in '" + file + "' already: nothing changed\n");
    EXPECT_EQ(ReadWholeFile(file), kTovanFirst);
    // Nothing else was left in the home.
    EXPECT_EQ(FilesIn(scratch / "home"), std::set<std::string>{".xscreensaver"});
}

// Replacing ~/.xscreensaver by a new file would turn the link into a plain file and could change
// the mode, so both are checked after the run.
TEST(AddToXscreensaverCommand, KeepsTheFilesModeAndALinkToIt)
{
    TempDir scratch;
    ASSERT_EQ(mkdir((scratch / "home").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch / "dotfiles").c_str(), 0755), 0);
    // The stream is a temporary, closed at the end of the statement, so the line is on disk before
    // the command reads it.
    std::ofstream(scratch / "dotfiles/xscreensaver") << "lock:\t\tTrue\n";
    ASSERT_EQ(chmod((scratch / "dotfiles/xscreensaver").c_str(), 0600), 0);
    // A relative target is resolved from the folder that holds the link, so it leads to the
    // dotfiles folder next to home, whatever the working directory.
    ASSERT_EQ(symlink("../dotfiles/xscreensaver", (scratch / "home/.xscreensaver").c_str()), 0);
    const CommandRun run = RunCommandIn(scratch, scratch / "home");
    EXPECT_EQ(run.status, 0) << run.err;
    // The user's own line stays in front and the new lines follow it.
    EXPECT_EQ(ReadWholeFile(scratch / "dotfiles/xscreensaver"), std::string("lock:\t\tTrue\n") + kTovanFirst);
    struct stat info = {};
    // lstat looks at the link itself; the stat below follows it to the file.
    ASSERT_EQ(lstat((scratch / "home/.xscreensaver").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat((scratch / "dotfiles/xscreensaver").c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(FilesIn(scratch / "dotfiles"), std::set<std::string>{"xscreensaver"});

    // A link to a file not written yet (a dotfiles folder set up before XScreenSaver ran): the
    // file is made where the link points, and the link stays.
    TempDir fresh;
    ASSERT_EQ(mkdir((fresh / "home").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((fresh / "dotfiles").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../dotfiles/xscreensaver", (fresh / "home/.xscreensaver").c_str()), 0);
    const CommandRun made = RunCommandIn(fresh, fresh / "home");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(ReadWholeFile(fresh / "dotfiles/xscreensaver"), kTovanFirst);
    ASSERT_EQ(lstat((fresh / "home/.xscreensaver").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(FilesIn(fresh / "home"), std::set<std::string>{".xscreensaver"});
}

TEST(AddToXscreensaverCommand, ProblemsAreOneLine)
{
    TempDir scratch;
    // `err` is the beginning of the message, so an entry without a newline leaves the rest of the
    // line open. Status 1 stands for a file that can't be written, 2 for arguments that are
    // refused. In the last case the shell's printf makes a real escape byte, which the message
    // must show as the characters \x1b.
    struct Case { std::string home; std::string args; int status; std::string err; };
    const Case cases[] = {
        {"-", "", 1, "tovan-add-to-xscreensaver: HOME is not set: no ~/.xscreensaver to write\n"},
        {scratch / "nohome", "", 1,
         "tovan-add-to-xscreensaver: cannot write '" + scratch / "nohome/.xscreensaver" +
             "': No such file or directory\n"},
        {scratch.Path(), "--program '/opt/my tovan'", 2,
         "tovan-add-to-xscreensaver: --program '/opt/my tovan' cannot be an entry of XScreenSaver's list"},
        {scratch.Path(), "--program", 2, "tovan-add-to-xscreensaver: --program needs a path"},
        {scratch.Path(), "\"$(printf -- '--x\\033[1m')\"", 2,
         "tovan-add-to-xscreensaver: unknown option '--x\\x1b[1m'"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommandIn(scratch, c.home, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // rfind from position 0 tests whether the text begins with c.err.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        // The first newline is also the last character, so the message is one whole line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The cases with bad arguments had the scratch folder as their home, and must not have written
    // a file there.
    EXPECT_FALSE(FileExists(scratch / ".xscreensaver"));
    const CommandRun version = RunCommandIn(scratch, scratch.Path(), "--version");
    EXPECT_EQ(version.out, "tovan 1.0.0\n");
    const CommandRun help = RunCommandIn(scratch, scratch.Path(), "--help");
    EXPECT_EQ(help.out.rfind("usage: tovan-add-to-xscreensaver", 0), 0u) << help.out;
}
