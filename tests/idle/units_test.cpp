// The systemd user units a user enables for the idle start: systemd takes them (systemd-analyze
// verify, with the programs they run at the build's place), and enabling one hooks it to its
// desktop's session target and to nothing else, which is all that the one command a user runs
// (systemctl --user enable --now ...) does to the unit files, and disabling undoes it. The README's override for another
// time, as `systemctl --user edit` puts it beside the unit, is taken too, and replaces the command.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "idle/idle_options.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

bool Installed(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The words of the unit's ExecStart line.
std::vector<std::string> ExecStart(const std::string& unit)
{
    std::istringstream lines(unit);
    std::string line;
    std::vector<std::string> words;
    while (std::getline(lines, line))
        if (line.rfind("ExecStart=", 0) == 0) {
            std::istringstream in(line.substr(10));
            for (std::string word; in >> word;)
                words.push_back(word);
        }
    return words;
}

struct Unit {
    const char* name;
    const char* target;                    // the session target it is enabled for
    std::vector<std::string> execStart;    // as installed
};

const Unit kUnits[] = {
    {"tovan-gnome-idle.service", "gnome-session.target",
     {"/usr/bin/tovan-gnome-idle", "-timeout", "180"}},
    {"tovan-kde-idle.service", "plasma-workspace.target",
     {"/usr/bin/swayidle", "timeout", "180", "/usr/bin/tovan-wayland"}},
};

// Parses a unit's command words as tovan-gnome-idle does, with tovan-wayland as the saver.
bool ParseExecStart(const std::vector<std::string>& words, IdleOptions& options, std::string& error)
{
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return ParseIdleOptions(static_cast<int>(argv.size()), argv.data(), "/usr/bin/tovan-wayland", options, error);
}

TEST(IdleUnits, SystemdTakesThemEnablingHooksEachToItsDesktopAndDisablingUnhooksIt)
{
    for (const char* program : {"systemd-analyze", "systemctl", "swayidle"})
        if (!Installed(program))
            GTEST_SKIP() << "not installed: " << program
                         << " (scripts/install-deps.sh test installs it)";
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.name);
        const std::string text = ReadWholeFile(std::string(TOVAN_IDLE_UNIT_DIR) + "/" + unit.name);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(ExecStart(text), unit.execStart);
        TempDir scratch;
        // systemd checks that what it runs is there: the programs at the build's place.
        const std::string local =
            Replaced(Replaced(text, "/usr/bin/tovan-gnome-idle", TOVAN_GNOME_IDLE_EXE),
                     "/usr/bin/tovan-wayland", TOVAN_WAYLAND_EXE);
        std::ofstream(scratch / unit.name) << local;
        mkdir((scratch / "rt").c_str(), 0700);
        const std::string verify = "XDG_RUNTIME_DIR=" + (scratch / "rt") +
                                   " systemd-analyze --user verify --man=no " + (scratch / unit.name) +
                                   " > " + (scratch / "verify.txt") + " 2>&1";
        EXPECT_EQ(std::system(verify.c_str()), 0) << ReadWholeFile(scratch / "verify.txt");
        EXPECT_EQ(ReadWholeFile(scratch / "verify.txt"), "");
        // Enabling, in a root of its own: the [Install] section's doing, as for a user's.
        const std::string root = scratch / "root";
        const std::string units = root + "/usr/lib/systemd/user";
        ASSERT_EQ(std::system(("mkdir -p " + units).c_str()), 0);
        std::ofstream(units + "/" + unit.name) << text;
        const std::string enable = "systemctl --global --root=" + root + " enable " + unit.name +
                                   " > " + (scratch / "enable.txt") + " 2>&1";
        ASSERT_EQ(std::system(enable.c_str()), 0) << ReadWholeFile(scratch / "enable.txt");
        char link[PATH_MAX] = {};
        const std::string wants = root + "/etc/systemd/user/" + unit.target + ".wants/" + unit.name;
        ASSERT_GT(readlink(wants.c_str(), link, sizeof link - 1), 0) << "not wanted by " << unit.target;
        EXPECT_EQ(std::string(link), std::string("/usr/lib/systemd/user/") + unit.name);
        // Nothing else: the other desktop's session does not start it.
        EXPECT_EQ(std::system(("test $(find " + root + "/etc -type l | wc -l) -eq 1").c_str()), 0);
        // Disabling, the README's step before removing the package, leaves no link behind (a
        // link left would dangle once the package's unit is gone).
        const std::string disable = "systemctl --global --root=" + root + " disable " + unit.name +
                                    " > " + (scratch / "disable.txt") + " 2>&1";
        ASSERT_EQ(std::system(disable.c_str()), 0) << ReadWholeFile(scratch / "disable.txt");
        EXPECT_EQ(std::system(("test $(find " + root + "/etc -type l | wc -l) -eq 0").c_str()), 0);
    }
}

// The lines the README gives to type into `systemctl --user edit UNIT`: the indented block after
// that command's line, from its `[Service]` to the first line that is not indented.
std::string ReadmeOverride(const std::string& unit)
{
    std::istringstream lines(ReadWholeFile(TOVAN_README));
    const std::string command = "    systemctl --user edit " + unit;
    std::string line, override;
    bool after = false;
    while (std::getline(lines, line)) {
        if (line == command) {
            after = true;
        } else if (after && override.empty() && line == "    [Service]") {
            override = "[Service]\n";
        } else if (!override.empty()) {
            if (line.rfind("    ", 0) != 0)
                break;
            override += line.substr(4) + "\n";
        }
    }
    return override;
}

// The README's override for each unit, as `systemctl --user edit` leaves it in UNIT.d/override.conf:
// systemd takes the unit with it (two commands without the empty ExecStart= would be refused),
// and its command runs the unit's program with the new time, the GNOME one with options it takes.
TEST(IdleUnits, TheReadmesOverrideForAnotherTimeReplacesTheCommand)
{
    for (const char* program : {"systemd-analyze", "swayidle"})
        if (!Installed(program))
            GTEST_SKIP() << "not installed: " << program
                         << " (scripts/install-deps.sh test installs it)";
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.name);
        const std::string override = ReadmeOverride(unit.name);
        ASSERT_FALSE(override.empty()) << "no override after `systemctl --user edit " << unit.name
                                       << "` in the README";
        EXPECT_EQ(override.rfind("[Service]\nExecStart=\nExecStart=", 0), 0u) << override;
        const std::vector<std::string> command = ExecStart(override);
        // The unit's command with one word, the time, changed.
        ASSERT_EQ(command.size(), unit.execStart.size()) << override;
        int changed = 0;
        for (std::size_t i = 0; i < command.size(); ++i)
            changed += command[i] != unit.execStart[i];
        EXPECT_EQ(changed, 1) << override;

        TempDir scratch;
        const std::string text = ReadWholeFile(std::string(TOVAN_IDLE_UNIT_DIR) + "/" + unit.name);
        const auto local = [](const std::string& file) {
            return Replaced(Replaced(file, "/usr/bin/tovan-gnome-idle", TOVAN_GNOME_IDLE_EXE),
                            "/usr/bin/tovan-wayland", TOVAN_WAYLAND_EXE);
        };
        std::ofstream(scratch / unit.name) << local(text);
        const std::string drop = scratch / (std::string(unit.name) + ".d");
        mkdir(drop.c_str(), 0700);
        mkdir((scratch / "rt").c_str(), 0700);
        const std::string verify = "XDG_RUNTIME_DIR=" + (scratch / "rt") +
                                   " systemd-analyze --user verify --man=no " + (scratch / unit.name) +
                                   " > " + (scratch / "verify.txt") + " 2>&1";
        // The same lines without the empty ExecStart=: systemd refuses a second command, so the
        // override is surely read.
        std::string added = override;
        added.erase(added.find("ExecStart=\n"), 11);
        std::ofstream(drop + "/override.conf") << local(added);
        EXPECT_NE(std::system(verify.c_str()), 0) << "the override was not read";
        std::ofstream(drop + "/override.conf") << local(override);
        EXPECT_EQ(std::system(verify.c_str()), 0) << ReadWholeFile(scratch / "verify.txt");
        EXPECT_EQ(ReadWholeFile(scratch / "verify.txt"), "");
    }
    // The GNOME command's options are the program's.
    std::vector<std::string> words = ExecStart(ReadmeOverride(kUnits[0].name));
    IdleOptions options;
    std::string error;
    ASSERT_TRUE(ParseExecStart(words, options, error)) << error;
    EXPECT_EQ(options.timeoutSeconds, 600u);
}

// The GNOME unit's options are the program's own.
TEST(IdleUnits, TheGnomeUnitsOptionsParse)
{
    const std::vector<std::string> words = kUnits[0].execStart;
    IdleOptions options;
    std::string error;
    ASSERT_TRUE(ParseExecStart(words, options, error)) << error;
    EXPECT_EQ(options.timeoutSeconds, 180u);
}

}  // namespace
