// tovan-add-to-xscreensaver against the real XScreenSaver daemon: added, removed and removed
// again, after which the daemon, tovan gone as after `apt remove`, blanks with another program
// and never tries tovan ('"tovan" is not installed'); and a fuzz of the file's contents and
// kinds, bounded in time, in which whatever the command says holds for the daemon: "chosen"
// means the daemon runs tovan, a refusal leaves the file as it was, a removal means it never runs
// tovan. The daemon refuses to start programs as root, so a root test runs it, and the command,
// as the unprivileged user nobody.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_files.h"
#include "wait_until.h"
#include "xsaver/locker_screen.h"
#include "xsaver/locker_support.h"
#include "xsaver/settings_programs.h"
#include "xsaver/x_test_support.h"

namespace {

// The program file a process runs, or "" once it has ended.
std::string ExeOf(pid_t pid)
{
    char target[PATH_MAX];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    return n <= 0 ? "" : std::string(target, static_cast<std::size_t>(n));
}

// XScreenSaver as a desktop session runs it, with its log (-verbose) kept: it says which program
// it forks for each blanking ("forked "CMD" in pid N"), and which of them failed to run.
class RealDaemon {
public:
    // `home` is the daemon's user's home (given to nobody where the test is root's).
    void Start(const std::string& home)
    {
        ASSERT_NO_FATAL_FAILURE(screen_.Start());
        home_ = home;
        environment_ = {{"DISPLAY", screen_.xvfb->Name()}, {"HOME", home}, {"XSCREENSAVER_WINDOW", ""}};
        const std::vector<std::string> daemon =
            AsUnprivilegedUser({"/usr/bin/xscreensaver", "-no-splash", "-verbose"}, {home});
        ASSERT_FALSE(daemon.empty()) << "no user nobody to run the daemon as";
        daemon_ = Spawn(daemon, environment_);
        ASSERT_TRUE(WaitUntil(20s, [&] {
            Pump();
            return RunCommand(screen_.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-version"});
        }, 200ms)) << "the daemon never answered: " << log_;
    }

    ~RealDaemon()
    {
        if (daemon_.pid > 0) {
            RunCommand(screen_.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-exit"});
            StopChild(daemon_, SIGTERM, 10000);
        }
    }

    // Runs the command (as the daemon's user) with `args`; its status, what it said in `said`.
    int Command(const std::string& command, const std::vector<std::string>& args, std::string& said)
    {
        std::vector<std::string> words = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&2", command};
        words.insert(words.end(), args.begin(), args.end());
        Child child = Spawn(AsUnprivilegedUser(words, {}), environment_);
        const bool ended = WaitUntil(20s, [&] { Pump(); return WaitExit(child, 0); });
        said = ReadStderr(child);
        if (!ended) {
            StopChild(child, SIGKILL, 5000);
            return -1;
        }
        return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
    }

    // Blanks the screen and returns the command line of the program the daemon forked for it, once
    // that program is running (its own file, not the fork of the daemon) or has ended failing to
    // run ('"X" is not installed': then `failed` is set). "" when the daemon forked none.
    std::string Activate(bool& failed)
    {
        failed = false;
        const std::size_t from = log_.size();
        RunCommand(screen_.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-activate"});
        std::string command;
        pid_t pid = -1;
        // A loaded machine has seen the daemon let an activation go with not a word in its log
        // (once in some thousands); one that it has not answered at all is asked again.
        auto asked = std::chrono::steady_clock::now();
        WaitUntil(20s, [&] {
            Pump();
            if (log_.size() == from && std::chrono::steady_clock::now() - asked > 3s) {
                RunCommand(screen_.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-activate"});
                asked = std::chrono::steady_clock::now();
            }
            if (pid < 0) {
                for (std::size_t at = log_.find("forked \"", from); at != std::string::npos;
                     at = log_.find("forked \"", at + 1)) {
                    const std::size_t end = log_.find('"', at + 8);
                    const std::string forked = log_.substr(at + 8, end - at - 8);
                    if (forked.rfind("xscreensaver-gl-visual", 0) == 0)
                        continue;
                    command = forked;
                    pid = std::atoi(log_.c_str() + log_.find("in pid ", end) + 7);
                    break;
                }
            }
            // The daemon says when the next program comes once it has picked this one, or none
            // (mode blank, or nothing to run).
            if (pid < 0)
                return log_.find("next cycle in", from) != std::string::npos;
            const std::string failure = "child pid " + std::to_string(pid) + " (";
            failed = log_.find(failure, from) != std::string::npos &&
                     log_.find("exited abnormally", log_.find(failure, from)) != std::string::npos;
            // Running once its file is neither the daemon's nor a shell on the way to it.
            const std::string exe = ExeOf(pid);
            const std::string base = exe.substr(exe.rfind('/') + 1);
            return failed || (!exe.empty() && base.rfind("xscreensaver", 0) != 0 && base != "sh" &&
                              base != "dash" && base != "bash");
        }, 20ms);
        const std::size_t unblanked = log_.size();
        RunCommand(screen_.xvfb->Name(), {"/usr/bin/xscreensaver-command", "-deactivate"});
        // The program ended before the next blanking, and so did the daemon's xscreensaver-gfx:
        // an activation that comes before the daemon has reaped the one it killed grabs the
        // screen and launches nothing until the daemon notices, some 20 s on.
        const std::string gfx = GfxLaunchedSince(from);
        WaitUntil(10s, [&] {
            Pump();
            return (pid < 0 || ExeOf(pid).empty() || failed) &&
                   (gfx.empty() || log_.find(gfx + ": xscreensaver-gfx exited", unblanked) != std::string::npos);
        });
        return command;
    }

    const std::string& Log() { Pump(); return log_; }

private:
    void Pump() { log_ += ReadStderr(daemon_); }

    // "pid N" of the last xscreensaver-gfx the daemon launched since `from` ("" for none); the
    // daemon logs "pid N: launched xscreensaver-gfx ..." and, once it has reaped it,
    // "pid N: xscreensaver-gfx exited ...".
    std::string GfxLaunchedSince(std::size_t from) const
    {
        const std::size_t at = log_.rfind(": launched xscreensaver-gfx");
        if (at == std::string::npos || at < from)
            return "";
        const std::size_t pid = log_.rfind("pid ", at);
        return pid == std::string::npos ? "" : log_.substr(pid, at - pid);
    }

    LockerScreen screen_;
    Child daemon_;
    std::string home_;
    std::string log_;
    std::map<std::string, std::string> environment_;
};

// The layout that xscreensaver-settings 6.06 writes, fading off so that a blanking is quick.
const char kDialogsFile[] =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "fade:\t\tFalse\n"
    "unfade:\t\tFalse\n"
    "mode:\t\trandom\n"
    "selected:\t-1\n"
    "\n"
    XSCREENSAVER_SETTINGS_PROGRAMS;

// Copies of tovan and the command that the daemon's user can run, in the scratch folder.
struct Programs {
    std::string tovan, command;
};

bool CopyPrograms(const std::string& scratch, Programs& programs)
{
    programs.tovan = scratch + "/tovan";
    programs.command = scratch + "/tovan-add-to-xscreensaver";
    return CopyExecutable(TOVAN_EXE, programs.tovan) &&
           CopyExecutable(TOVAN_ADD_TO_XSCREENSAVER_EXE, programs.command);
}

}  // namespace

TEST(XscreensaverFile, AddedRemovedAndRemovedAgainTheDaemonBlanksWithoutTovanOnceItIsGone)
{
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Dir().empty());
    RealDaemon daemon;
    const std::string home = scratch.Dir() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    const std::string file = home + "/.xscreensaver";
    ASSERT_TRUE(WriteFile(file, kDialogsFile));
    ASSERT_FALSE(AsUnprivilegedUser({"/bin/true"}, {file}).empty());
    ASSERT_NO_FATAL_FAILURE(daemon.Start(home));
    Programs programs;
    ASSERT_TRUE(CopyPrograms(scratch.Dir(), programs));

    std::string said;
    ASSERT_EQ(daemon.Command(programs.command, {"--program", programs.tovan}, said), 0) << said;
    bool failed = false;
    // (The daemon spells the entry's -root as --root.)
    EXPECT_EQ(daemon.Activate(failed), programs.tovan + " --root") << daemon.Log();
    EXPECT_FALSE(failed);

    // The control: tovan gone while still chosen is the daemon's failure the removal prevents.
    ASSERT_EQ(rename(programs.tovan.c_str(), (programs.tovan + ".away").c_str()), 0);
    EXPECT_EQ(daemon.Activate(failed), programs.tovan + " --root");
    EXPECT_TRUE(failed) << "the daemon ran a program that is not there: " << daemon.Log();

    EXPECT_EQ(daemon.Command(programs.command, {"--remove"}, said), 0) << said;
    EXPECT_EQ(said, "tovan is out of XScreenSaver's list in '" + file +
                        "', and XScreenSaver is back to its default mode: a random screen saver\n");
    EXPECT_EQ(daemon.Command(programs.command, {"--remove"}, said), 0) << said;
    EXPECT_EQ(said, "tovan is not in XScreenSaver's list in '" + file + "': nothing to do\n");
    // Every line but tovan's as it was, the mode the default.
    std::string expected = kDialogsFile;
    expected.replace(expected.find("selected:\t-1"), 12, "selected:\t0");
    EXPECT_EQ(ReadWholeFile(file), expected);

    const std::size_t removed = daemon.Log().size();
    for (int blanking = 0; blanking < 3; ++blanking) {
        const std::string forked = daemon.Activate(failed);
        EXPECT_FALSE(forked.empty()) << "nothing ran: " << daemon.Log();
        EXPECT_EQ(forked.find("tovan"), std::string::npos) << forked;
        EXPECT_FALSE(failed) << forked << " did not run: " << daemon.Log();
        std::printf("(blanked with %s)\n", forked.c_str());
    }
    EXPECT_EQ(daemon.Log().find("tovan", removed), std::string::npos) << "the daemon tried tovan again";
}

namespace {

// One random ~/.xscreensaver: the settings the command reads (mode, selected, one or two
// programs lists with tovan's entry in any of its forms or not at all), in any case, with
// carriage returns, backslashes before carriage returns, blank and switched-off entries, an index
// with a sign or a leading zero,
// look-alikes in comments, now and then a NUL byte.
std::string RandomSettings(std::mt19937& random, const std::string& tovan)
{
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto end = [&]() { return pick(4) == 0 ? std::string("\r\n") : std::string("\n"); };
    const char* modes[] = {"random", "one", "One", "blank", "random-same", "one"};
    const char* entries[] = {"swirl --root", "penrose --root", "- distort --root", "  ", "\"Tovan\"  TOVAN -root",
                             "- \"Tovan\" TOVAN -root", "TOVAN -root", "\"Sw\" swirl --root"};
    std::vector<std::string> lines = {"fade:\t\tFalse\n", "unfade:\t\tFalse\n"};
    for (int i = pick(3); i > 0; --i)
        lines.push_back(std::string(pick(2) ? "mode" : "Mode") + ": " + modes[pick(6)] + end());
    for (int i = pick(3); i > 0; --i)
        lines.push_back(std::string(pick(3) ? "selected" : "Selected") + ": " +
                        (pick(5) ? std::to_string(pick(6) - 1) : std::string(pick(2) ? "0" : "+") + std::to_string(pick(3))) +
                        end());
    for (int list = pick(3) == 0 ? 2 : 1; list > 0; --list) {
        std::string text = "programs:";
        const int count = pick(5);
        const bool ownLine = pick(2) == 0;
        for (int i = 0; i < count; ++i) {
            std::string entry = entries[pick(8)];
            for (std::size_t at; (at = entry.find("TOVAN")) != std::string::npos;)
                entry.replace(at, 5, tovan);
            const bool first = i == 0 && !ownLine;
            text += (first ? " " : pick(2) ? "\t\\\n\t\t" : pick(3) ? " \\\n  " : " \\\r\n  ") + entry + " \\n";
        }
        lines.push_back(text + end());
    }
    if (pick(3) == 0)
        lines.push_back("# mode: one\n! selected: 0\n");
    for (std::size_t i = lines.size() - 1; i > 2; --i)
        std::swap(lines[i], lines[2 + random() % (i - 1)]);
    std::string file;
    for (const std::string& line : lines)
        file += line;
    if (pick(25) == 0)
        file.insert(random() % file.size(), 1, '\0');
    return file;
}

}  // namespace

TEST(XscreensaverFile, AFuzzOfContentsAndKindsHoldsTheCommandToWhatTheDaemonDoes)
{
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Dir().empty());
    RealDaemon daemon;
    const std::string home = scratch.Dir() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((scratch.Dir() + "/dotfiles").c_str(), 0755), 0);
    const std::string file = home + "/.xscreensaver";
    ASSERT_TRUE(WriteFile(file, kDialogsFile));
    ASSERT_FALSE(AsUnprivilegedUser({"/bin/true"}, {file, scratch.Dir() + "/dotfiles"}).empty());
    ASSERT_NO_FATAL_FAILURE(daemon.Start(home));
    Programs programs;
    ASSERT_TRUE(CopyPrograms(scratch.Dir(), programs));

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    int cases = 0, chosen = 0, removed = 0, refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < deadline && !testing::Test::HasFailure()) {
        ++cases;
        const std::string text = RandomSettings(random, programs.tovan);
        // The file's kind: mostly a file, else a link into a dotfiles folder, a second hard
        // link, or what the command must refuse untouched.
        const int kind = static_cast<int>(random() % 10);
        const std::string real = scratch.Dir() + "/dotfiles/xscreensaver";
        unlink(file.c_str());
        unlink(real.c_str());
        unlink((real + ".2").c_str());
        if (kind == 7) {
            ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
        } else if (kind == 8) {
            ASSERT_EQ(symlink("/dev/null", file.c_str()), 0);
        } else if (kind == 9) {
            ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
        } else {
            const std::string target = kind == 5 || kind == 6 ? real : file;
            ASSERT_TRUE(WriteFile(target, text));
            AsUnprivilegedUser({"/bin/true"}, {target});
            if (kind == 5) {
                ASSERT_EQ(symlink(real.c_str(), file.c_str()), 0);
            }
            if (kind == 6) {
                ASSERT_EQ(link(real.c_str(), file.c_str()), 0);
            }
        }
        const bool remove = random() % 3 == 0;
        std::vector<std::string> args = {"--program", programs.tovan};
        if (remove)
            args = {"--remove"};
        std::string said;
        const int status = daemon.Command(programs.command, args, said);
        SCOPED_TRACE("case " + std::to_string(cases) + (remove ? ", --remove" : "") + ", kind " +
                     std::to_string(kind) + ", file:\n" + text + "said: " + said);
        ASSERT_TRUE(status == 0 || status == 1) << status;
        EXPECT_EQ(said.find('\n'), said.size() - 1);
        if (kind >= 7 || text.find('\0') != std::string::npos) {
            EXPECT_EQ(status, 1);
            ++refused;
            if (kind < 7) {
                EXPECT_EQ(ReadWholeFile(kind == 5 ? real : file), text);
            }
            continue;
        }
        ASSERT_EQ(status, 0);
        if (kind == 6) {
            EXPECT_EQ(ReadWholeFile(real), ReadWholeFile(file)) << "the hard link split";
        }
        // A new time of change, whatever the second, so that the daemon reads the file again.
        const std::string edited = kind == 5 ? real : file;
        const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + cases, 0}};
        utimensat(AT_FDCWD, edited.c_str(), times, 0);
        bool failed = false;
        const std::size_t logged = daemon.Log().size();
        const std::string forked = daemon.Activate(failed);
        if (!remove) {
            ++chosen;
            EXPECT_EQ(forked.rfind(programs.tovan + " ", 0), 0u)
                << "said tovan is chosen; the daemon ran " << forked << "; its log of it:\n"
                << daemon.Log().substr(logged);
            EXPECT_FALSE(failed);
        } else {
            ++removed;
            EXPECT_EQ(forked.find(programs.tovan), std::string::npos) << "tovan removed; the daemon ran it";
        }
    }
    std::printf("(seed %u: %d cases, %d chosen, %d removed, %d refused)\n", seed, cases, chosen, removed, refused);
    unlink(file.c_str());
}
