// tovan-add-to-xscreensaver as a user runs it: the file it writes or leaves, what it says, and
// its exit status. (The daemon's side, that XScreenSaver then runs tovan, is tested in
// tests/xsaver/daemon_test.cpp.)
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "output_file/in_place_cases.h"
#include "xscreensaver_list/programs_list.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

// Starts the built command as a separate process in throwaway homes and compares its exit status,
// its output and the file on disk with exact values. Most tests set up a home, call RunCommandIn,
// which hands a shell line to std::system, and check the CommandRun it returns. The in-place test
// goes through StartProgram instead, and the last two pass their command lines to shared helpers.
// Long expected files are worked out with AddTovanToPrograms and RemoveTovanFromPrograms, which
// programs_list_test.cpp holds to literal text. Two tests repeat their runs as nobody when started
// by root, because root passes most permission checks.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command with `args` and HOME set to `home` ("-" for no HOME at all), after `prefix`
// (setpriv, to run it as nobody), ended after 20 s should it wait on something.
CommandRun RunCommandIn(const TempDir& scratch, const std::string& home, const std::string& args = "",
                        const std::string& prefix = "")
{
    // Both files lie in `scratch`, which many tests also use as the home, so they are removed
    // again before returning; otherwise the FilesIn checks would find them.
    const std::string out = scratch / "run.out";
    const std::string err = scratch / "run.err";
    const std::string env = home == "-" ? "env -u HOME " : "env HOME='" + home + "' ";
    // The shell opens the redirections before setpriv changes the user, so a run as nobody can
    // still write to them. `args` goes in unquoted for the shell to split and expand, while `home`
    // stands in single quotes and so must hold none itself.
    const int raw = std::system(("timeout -s KILL 20 " + prefix + " " + env + "'" TOVAN_ADD_TO_XSCREENSAVER_EXE "' " + args +
                                 " >'" + out + "' 2>'" + err + "' </dev/null").c_str());
    // A status of -1 means that the shell itself did not exit normally. A command stopped by the
    // time limit shows as timeout's own non-zero status instead.
    CommandRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(out), ReadWholeFile(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

// What the command makes of a missing or empty file. The `\\n` is a backslash and an n, which end
// an entry inside the list; the real line end after it closes the resource. `selected` counts from
// 0, so 0 is tovan's entry.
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

    // The second run meets the file that the first one wrote, and must report that and leave its
    // bytes alone instead of adding a second entry.
    const CommandRun again = RunCommandIn(scratch, scratch / "home");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "tovan is the one screen saver in XScreenSaver's list in '" + file + "' already: nothing changed\n");
    EXPECT_EQ(ReadWholeFile(file), kTovanFirst);
    // Nothing else was left in the home.
    EXPECT_EQ(FilesIn(scratch / "home"), std::set<std::string>{".xscreensaver"});
}

TEST(AddToXscreensaverCommand, KeepsTheFilesModeAndALinkToIt)
{
    TempDir scratch;
    ASSERT_EQ(mkdir((scratch / "home").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch / "dotfiles").c_str(), 0755), 0);
    // The file has none of the three resources that the command sets, so its one line must stay
    // and the three must follow it.
    std::ofstream(scratch / "dotfiles/xscreensaver") << "lock:\t\tTrue\n";
    ASSERT_EQ(chmod((scratch / "dotfiles/xscreensaver").c_str(), 0600), 0);
    // A relative target is resolved from the folder that holds the link, not from the working
    // folder, so this one leads from home to its sibling dotfiles.
    ASSERT_EQ(symlink("../dotfiles/xscreensaver", (scratch / "home/.xscreensaver").c_str()), 0);
    const CommandRun run = RunCommandIn(scratch, scratch / "home");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(scratch / "dotfiles/xscreensaver"), std::string("lock:\t\tTrue\n") + kTovanFirst);
    struct stat info = {};
    // lstat looks at the link itself and stat, below, at the file behind it. Writing a new file
    // over the link's name would pass the content check of neither place and would fail here as
    // well.
    ASSERT_EQ(lstat((scratch / "home/.xscreensaver").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat((scratch / "dotfiles/xscreensaver").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // A temporary file left beside the link's target would show up here.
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
    // `err` is the beginning of the expected message, not always its whole text.
    struct Case { std::string home; std::string args; int status; std::string err; };
    // Status 1 stands for a run that could not do its work, 2 for arguments that were refused. In
    // the last case the shell's printf turns \033 into a real escape byte, and the message must
    // show it as the four characters \x1b, so that a terminal does not act on it.
    const Case cases[] = {
        {"-", "", 1, "tovan-add-to-xscreensaver: HOME is not set: no ~/.xscreensaver to write\n"},
        {scratch / "nohome", "", 1,
         "tovan-add-to-xscreensaver: cannot write '" + scratch / "nohome/.xscreensaver" +
             "': No such file or directory\n"},
        {scratch.Path(), "--program '/opt/my tovan'", 2,
         "tovan-add-to-xscreensaver: --program '/opt/my tovan' cannot be an entry of XScreenSaver's list"},
        {scratch.Path(), "--program", 2, "tovan-add-to-xscreensaver: --program needs a path"},
        {scratch.Path(), "--remove --program /opt/tovan", 2,
         "tovan-add-to-xscreensaver: --remove takes every tovan out of the list: it takes no --program"},
        {scratch.Path(), "\"$(printf -- '--x\\033[1m')\"", 2,
         "tovan-add-to-xscreensaver: unknown option '--x\\x1b[1m'"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommandIn(scratch, c.home, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // rfind with position 0 can match at the start alone, so this asks whether the message
        // begins with c.err.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        // The first line end must also be the last character, which makes the message exactly one
        // line. An empty text would give npos on both sides; the check before this one rules that
        // out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The refused options were run with this folder as HOME, so the arguments must be judged
    // before a file is made.
    EXPECT_FALSE(FileExists(scratch / ".xscreensaver"));
    const CommandRun version = RunCommandIn(scratch, scratch.Path(), "--version");
    EXPECT_EQ(version.out, "tovan 1.0.0\n");
    const CommandRun help = RunCommandIn(scratch, scratch.Path(), "--help");
    EXPECT_EQ(help.out.rfind("usage: tovan-add-to-xscreensaver", 0), 0u) << help.out;
}

namespace {

// The prefix that runs the command as nobody; "" where the tests do not run as root.
std::string NobodyPrefix()
{
    uid_t uid;
    gid_t gid;
    // Changing to another user takes root, so the ids are looked up for root alone; they are used
    // just where NobodyIds has returned true.
    if (geteuid() != 0 || !NobodyIds(uid, gid))
        return "";
    // Changing the user and group ids leaves the supplementary groups in place, so they are
    // cleared too; otherwise root's groups could still open files to the command.
    return "/usr/bin/setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups";
}

// The empty prefix, which runs the command as the current user, comes first. Loops over this list
// therefore run once, or twice where nobody can be used.
std::vector<std::string> Runners()
{
    std::vector<std::string> runners = {""};
    if (!NobodyPrefix().empty())
        runners.push_back(NobodyPrefix());
    return runners;
}

// bind makes the socket's name on disk and close does not remove it, so the name stays with
// nothing behind it. The path must fit in sun_path with its final NUL, since snprintf cuts a
// longer one.
bool MakeSocket(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

}  // namespace

TEST(AddToXscreensaverCommand, RefusesWhatIsNoSettingsFileInOneLineWithoutWaitingAndTouchesNothing)
{
    // `name` both labels the case and picks its set-up in the loop below. `err` is the end of the
    // message, because the part before it holds the path of the scratch folder.
    struct Case { const char* name; const char* err; };
    // The link to /dev/stdout needs its own message: RunCommandIn sends standard output to
    // run.out, so following the link would arrive at a regular file. In the NUL case, 26 bytes
    // make up the first line with its line end and 5 more are two spaces and "tov", so the NUL is
    // byte 31 counted from 0.
    const Case cases[] = {
        {"fifo", "': it is a named pipe, not a regular file; nothing changed\n"},
        {"link to a fifo", "': it is a named pipe, not a regular file; nothing changed\n"},
        {"link to /dev/zero", "': it is a character device, not a regular file; nothing changed\n"},
        {"link to /dev/null", "': it is a character device, not a regular file; nothing changed\n"},
        {"link to /dev/stdout", "': it is a name of an open descriptor, not a regular file; nothing changed\n"},
        {"socket", "': it is a socket, not a regular file; nothing changed\n"},
        {"folder", "': Is a directory\n"},
        {"5 MB", "' is larger than 4 MiB, more than a settings file holds: nothing changed\n"},
        {"NUL byte", "' holds a NUL byte (byte 31), which XScreenSaver does not read as text: nothing changed\n"},
    };
    for (const std::string& runner : Runners()) {
        for (const Case& c : cases) {
            for (const char* args : {"", "--remove"}) {
                SCOPED_TRACE(std::string(c.name) + (*args ? ", --remove" : "") + (runner.empty() ? "" : ", as nobody"));
                TempDir scratch;
                // Lets nobody write in the folder as well, so that a refusal comes from the kind
                // of file and not from missing permission.
                ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
                const std::string file = scratch / ".xscreensaver";
                const std::string name = c.name;
                std::string content;
                if (name == "fifo" || name == "link to a fifo") {
                    ASSERT_EQ(mkfifo((scratch / (name == "fifo" ? ".xscreensaver" : "p")).c_str(), 0666), 0);
                }
                if (name == "link to a fifo") {
                    ASSERT_EQ(symlink("p", file.c_str()), 0);
                }
                // "link to " is 8 characters long, so substr(8) leaves the device's path, such as
                // /dev/zero.
                if (name.rfind("link to /dev/", 0) == 0) {
                    ASSERT_EQ(symlink(name.substr(8).c_str(), file.c_str()), 0);
                }
                if (name == "socket") {
                    ASSERT_TRUE(MakeSocket(file));
                }
                if (name == "folder") {
                    ASSERT_EQ(mkdir(file.c_str(), 0777), 0);
                }
                // 5 << 20 is 5242880 bytes, above the limit of 4 MiB, which is 4194304.
                if (name == "5 MB")
                    content = std::string(5 << 20, '#');
                // The NUL is added as a single char because a string literal converted to
                // std::string would end at it.
                if (name == "NUL byte")
                    content = std::string("programs: swirl -root \\n\\\n  tov") + '\0' + "an -root \\n\nmode: one\n";
                if (!content.empty()) {
                    std::ofstream(file, std::ios::binary) << content;
                    // The umask may have taken bits from the mode of the new file; setting it
                    // again lets nobody read and write it.
                    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
                }
                const std::set<std::string> before = FilesIn(scratch.Path());
                const auto start = std::chrono::steady_clock::now();
                const CommandRun run = RunCommandIn(scratch, scratch.Path(), args, runner);
                // Opening a named pipe can block until its other end is opened. 15 s is below the
                // 20 s at which RunCommandIn kills the command, so a run ended that way fails here
                // too.
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "it waited";
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err.rfind("tovan-add-to-xscreensaver: ", 0), 0u) << run.err;
                // Stops the test where the message is shorter than the expected ending: the
                // unsigned subtraction in the next line would wrap and substr would throw.
                ASSERT_GE(run.err.size(), std::strlen(c.err));
                EXPECT_EQ(run.err.substr(run.err.size() - std::strlen(c.err)), c.err);
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
                EXPECT_EQ(FilesIn(scratch.Path()), before);
                if (!content.empty()) {
                    EXPECT_EQ(ReadWholeFile(file), content);
                }
                struct stat info = {};
                if (name == "fifo" || name == "socket" || name == "folder") {
                    ASSERT_EQ(lstat(file.c_str(), &info), 0);
                    // S_IFMT masks the permission bits away and leaves the type, which shows that
                    // the name was not replaced by a regular file.
                    EXPECT_EQ(info.st_mode & S_IFMT, name == "fifo" ? S_IFIFO : name == "socket" ? S_IFSOCK : S_IFDIR);
                }
                if (name.rfind("link", 0) == 0) {
                    ASSERT_EQ(lstat(file.c_str(), &info), 0);
                    EXPECT_TRUE(S_ISLNK(info.st_mode));
                }
            }
        }
    }
    // As root, a command that replaced the target of a link could have put a regular file in place
    // of the device.
    struct stat null = {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

// The steps build on one another in a single home: no file, tovan listed but not chosen, chosen,
// removed, and removed again.
TEST(AddToXscreensaverCommand, ChoosesAListedTovanAndRemovesItTwiceOver)
{
    for (const std::string& runner : Runners()) {
        SCOPED_TRACE(runner.empty() ? "as the user running the tests" : "as nobody");
        TempDir scratch;
        ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
        const std::string file = scratch / ".xscreensaver";
        // Nothing to take out of a home without the file: it is not made.
        CommandRun run = RunCommandIn(scratch, scratch.Path(), "--remove", runner);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "tovan is not in XScreenSaver's list in '" + file + "': nothing to do\n");
        EXPECT_FALSE(FileExists(file));

        const std::string listed = "mode: random\nprograms: \\\n  swirl -root \\n\\\n  tovan -root \\n\n";
        std::ofstream(file) << listed;
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        run = RunCommandIn(scratch, scratch.Path(), "", runner);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "tovan is in XScreenSaver's list in '" + file +
                               "' already and is now chosen as the one screen saver; XScreenSaver shows it from its next blanking\n");
        // tovan is the second entry, so its index is 1. The mode line is rewritten where it
        // stands, while `selected`, which the file lacked, is added at the end.
        EXPECT_EQ(ReadWholeFile(file), "mode:\t\tone\nprograms: \\\n  swirl -root \\n\\\n  tovan -root \\n\nselected:\t1\n");

        run = RunCommandIn(scratch, scratch.Path(), "--remove", runner);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "tovan is out of XScreenSaver's list in '" + file +
                               "', and XScreenSaver is back to its default mode: a random screen saver\n");
        // The backslash that joined swirl's line to tovan's goes with the entry; left behind, it
        // would draw the selected line into the list. The old `selected` stays, as the mode is
        // random again.
        EXPECT_EQ(ReadWholeFile(file), "mode:\t\trandom\nprograms: \\\n  swirl -root \\n\nselected:\t1\n");
        run = RunCommandIn(scratch, scratch.Path(), "--remove", runner);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "tovan is not in XScreenSaver's list in '" + file + "': nothing to do\n");
        EXPECT_EQ(FilesIn(scratch.Path()), (std::set<std::string>{".xscreensaver"}));
        struct stat info = {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666u);
    }
}

namespace {

// A settings file of `bytes` bytes without tovan: the dialog's settings, then comments.
std::string SettingsFile(std::size_t bytes)
{
    std::string text = "mode:\t\trandom\nselected:\t-1\nprograms: \\\n  swirl -root \\n\\\n  penrose -root \\n\n";
    // Fills up to at least `bytes`, then cuts to one byte less and adds the line end, so the
    // length is exact even if the last comment is cut short. `bytes` must be at least 1, and
    // larger than the settings above to keep them whole.
    while (text.size() < bytes)
        text += "! a comment line to make the file as long as a user's may be\n";
    text.resize(bytes - 1);
    return text + "\n";
}

}  // namespace

TEST(AddToXscreensaverCommand, EachKindOfFileStaysTheSameFileAddedToAndRemovedFrom)
{
    const std::string old = SettingsFile(8000);
    // The same call that the command's result is measured against in each case, so these cases
    // test the writing of the file and not the editing of the list.
    const std::string added = AddTovanToPrograms(old, "tovan").text;
    for (const InPlaceCase& c : InPlaceCases()) {
        // A case that this machine cannot run is reported and passed over, and the others still
        // run. A reason returned by PrepareCase further down skips the rest of the whole test
        // instead.
        if (const std::string why = CaseUnavailable(c); !why.empty()) {
            std::printf("(%s: %s)\n", c.name, why.c_str());
            continue;
        }
        SCOPED_TRACE(c.name);
        TempDir scratch;
        ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
        const std::string made = PrepareCase(c, scratch / "home", ".xscreensaver", old);
        if (!made.empty())
            GTEST_SKIP() << made;
        const std::string file = scratch / "home/.xscreensaver";
        const FileIdentity before = IdentityOf(file);
        // The order matters: --remove works on the file that the first run has just written. Both
        // are compared with the identity taken before either.
        for (const char* args : {"", "--remove"}) {
            std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + scratch / "home", TOVAN_ADD_TO_XSCREENSAVER_EXE};
            if (*args)
                argv.push_back(args);
            const pid_t pid = StartProgram(argv, c.asNobody, scratch.Path(), {});
            const int status = WaitStatus(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args << ": " << status;
            // After --remove the text is not `old` again: SettingsFile has selected at -1, adding
            // sets it to 0, and removing leaves that 0. EXPECT_TRUE with == keeps a failure from
            // printing thousands of bytes.
            EXPECT_TRUE(ReadWholeFile(file) == (*args ? RemoveTovanFromPrograms(added).text : added)) << args;
            FileIdentity after = IdentityOf(file);
            if (std::string(c.name) == "plain" || (c.needsRoot && !c.asNobody))
                after.inode = before.inode;  // replaced: a new inode, all else the same
            EXPECT_TRUE(after == before) << args << ": the file is not what it was";
            if (std::string(c.name) == "hard link") {
                // Both names must show the new text; had the file been replaced under one name,
                // the other would still hold the old one.
                EXPECT_EQ(ReadWholeFile(file + ".2"), ReadWholeFile(file));
            }
        }
        chmod((scratch / "home").c_str(), 0755);
        // A hard link case has its second name beside the file; one name more than expected would
        // be a leftover of the writing.
        EXPECT_EQ(FilesIn(scratch / "home").size(), std::string(c.name) == "hard link" ? 2u : 1u);
    }
}

TEST(AddToXscreensaverCommand, OnAFullDiskEachKindOfFileIsLeftAsItWas)
{
    // Two pages of the disk, nearly full: tovan's lines need a third, which the disk has not.
    const std::string old = SettingsFile(8190);
    // With pages of 4096 bytes, two hold 8192, so 8190 leaves 2 bytes free. tovan's line adds 31
    // bytes, while the shorter mode and selected values save 4: the new text is 8217 bytes and
    // reaches 25 into a third page.
    ExpectFullDiskLeavesEachKindOfFile(".xscreensaver", old,
                                       {"/usr/bin/env", "HOME=@DIR", TOVAN_ADD_TO_XSCREENSAVER_EXE});
}

TEST(AddToXscreensaverCommand, AStopSignalAtARandomMomentLeavesTheOldFileOrTheNewOne)
{
    // 3.5 MB, as a user's file with a long list may be: long enough to be stopped mid-write.
    const std::string old = SettingsFile(3500000);
    const std::string added = AddTovanToPrograms(old, "tovan").text;
    // Totals over the cases, for the printed line at the end. They are not checked, because the
    // moment of each stop decides which of the two texts is left.
    int oldLeft = 0, newLeft = 0;
    for (const InPlaceCase& c : InPlaceCases()) {
        if (const std::string why = CaseUnavailable(c); !why.empty()) {
            std::printf("(%s: %s)\n", c.name, why.c_str());
            continue;
        }
        // Takes both complete texts, since a stop may fall before or after the new one is in
        // place; the pair returned counts the runs that left the old text, then those that left
        // the new.
        const std::pair<int, int> left = ExpectStopsLeaveOldOrNew(
            c, {"/usr/bin/env", "HOME=@DIR", TOVAN_ADD_TO_XSCREENSAVER_EXE}, ".xscreensaver", old, added, 15);
        oldLeft += left.first;
        newLeft += left.second;
    }
    std::printf("(%d runs stopped with the old file left, %d with the new one)\n", oldLeft, newLeft);
}
