// The README's and the manual page's idle recipe, run word for word with short timeouts on sway
// with swaylock: the saver comes, a nudge brings no second copy, the lock comes at its own time
// over every output while the saver lives (and rests) under it, and once the lock is gone a key
// ends the saver, which does not come straight back.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "wait_until.h"
#include "wayland/sway_test.h"
#include "test_files.h"

namespace {

// The first line of `text` that starts with `start` after its indent, without the indent.
std::string LineStarting(const std::string& text, const std::string& start)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at != std::string::npos && line.compare(at, start.size(), start) == 0)
            return line.substr(at);
    }
    return "";
}

// The roff of the manual's example as it reads: \- a dash, \(aq a quote.
std::string Unroff(std::string line)
{
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}})
        for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at))
            line.replace(at, from.size(), to);
    return line;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? "" : text.replace(at, from.size(), to);
}

// The processes named `name` whose runtime folder is the session's: the ones it started.
std::vector<pid_t> SessionProcesses(SwaySession& sway, const std::string& name)
{
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        std::string comm = ReadWholeFile(dir + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        const std::string environ = ReadWholeFile(dir + "/environ");
        if (comm == name &&
            environ.find(std::string("XDG_RUNTIME_DIR=") + sway.File("rt") + '\0') !=
                std::string::npos)
            pids.push_back(pid);
    }
    if (proc != nullptr)
        closedir(proc);
    return pids;
}

long Wakeups(pid_t pid)
{
    std::istringstream in(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    long n = 0;
    while (std::getline(in, line))
        if (line.find("voluntary_ctxt_switches:") != std::string::npos)
            n += std::stol(line.substr(line.find(':') + 1));
    return n;
}

bool AllOneColour(const Screenshot& shot, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    if (shot.rgb.empty())
        return false;
    for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        if (shot.rgb[i] != r || shot.rgb[i + 1] != g || shot.rgb[i + 2] != b)
            return false;
    return true;
}

TEST(WaylandIdle, TheDocumentedRecipeLocksOverTheSaver)
{
    SKIP_WITHOUT("sway", "grim", "swayidle", "swaylock", "wtype");
    const std::string readme = LineStarting(ReadWholeFile(TOVAN_SOURCE_DIR "/README.md"), "exec swayidle");
    const std::string manual =
        Unroff(LineStarting(ReadWholeFile(TOVAN_SOURCE_DIR "/man/tovan-wayland.6.in"), "swayidle"));
    ASSERT_FALSE(readme.empty()) << "no swayidle line in the README";
    EXPECT_EQ(readme, "exec " + manual) << "the README and the manual page differ";
    // Word for word, with 2 and 6 seconds for 300 and 600; sway's `exec` is the shell's.
    const std::string recipe =
        Replace(Replace(readme.substr(5), " 300 ", " 2 "), " 600 ", " 6 ");
    ASSERT_FALSE(recipe.empty()) << "the recipe's timeouts are not 300 and 600: " << readme;

    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0\n"
                     "output HEADLESS-2 resolution 640x480 position 640 0 scale 2");
    ASSERT_TRUE(sway.Swaymsg({"create_output"}));
    ASSERT_TRUE(sway.AddInputDevices()) << "no input devices for the seat";
    // tovan-wayland found first on the PATH: a script that counts its starts and runs the one
    // built.
    const std::string bin = sway.File("out") + "/bin", starts = sway.File("out") + "/starts";
    mkdir(bin.c_str(), 0755);
    std::ofstream(bin + "/tovan-wayland")
        << "#!/bin/sh\necho >> " << starts << "\nexec " TOVAN_WAYLAND_EXE " \"$@\"\n";
    chmod((bin + "/tovan-wayland").c_str(), 0755);
    auto startsSoFar = [&starts] {
        std::ifstream in(starts);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    };
    Child idle = sway.Start({"sh", "-c", recipe}, {{"PATH", bin + ":/usr/bin:/bin"}});

    // The saver after 2 s.
    std::vector<pid_t> savers;
    WaitUntil(10s, [&] {
        savers = SessionProcesses(sway, "tovan-wayland");
        return !savers.empty();
    }, 100ms);
    ASSERT_EQ(savers.size(), 1u) << "no saver from: " << recipe;
    const pid_t saver = savers[0];
    ASSERT_TRUE(sway.WaitForTovan(5000));

    // A nudge, which does not end it: swayidle starts it again 2 s later, and that copy ends at
    // once.
    ASSERT_TRUE(sway.Swaymsg({"seat seat0 cursor move 1 0"}));
    EXPECT_TRUE(WaitUntil(10s, [&] { return startsSoFar() >= 2; })) << "not started again";
    EXPECT_TRUE(WaitUntil(5s, [&] {
        return SessionProcesses(sway, "tovan-wayland") == std::vector<pid_t>{saver};
    })) << "a second copy, or the first gone";

    // The lock, 6 s after the nudge: swaylock's white on every output, the saver alive under it.
    ASSERT_TRUE(WaitUntil(15s, [&] {
        return AllOneColour(sway.Grab("HEADLESS-1"), 255, 255, 255) &&
               AllOneColour(sway.Grab("HEADLESS-2"), 255, 255, 255);
    }, 200ms)) << "the lock did not come over the saver";
    EXPECT_EQ(SessionProcesses(sway, "tovan-wayland"), std::vector<pid_t>{saver});
    // Under the lock the compositor asks it for no frames: it sleeps, once the frames in flight
    // have come (its wakeups stop rising).
    long before = -1;  // the first look only takes the count
    EXPECT_TRUE(WaitUntil(5s, [&] {
        const long now = Wakeups(saver);
        const bool still = now == before;
        before = now;
        return still;
    }, 300ms)) << "it went on waking under the lock";
    SleepMs(2000);
    EXPECT_LE(Wakeups(saver) - before, 2) << "it woke under the lock";

    // The lock gone (its processes ended by their pids, as a right password would end them), a
    // key ends the saver, and it does not come straight back.
    for (pid_t lock : SessionProcesses(sway, "swaylock"))
        kill(lock, SIGTERM);
    ASSERT_TRUE(WaitUntil(5s, [&] { return SessionProcesses(sway, "swaylock").empty(); }));
    // The keyboard's focus comes back to the saver as the lock's surface goes: a key typed
    // before then reaches no one, so one is typed each second until the saver ends.
    EXPECT_TRUE(WaitUntil(10s, [&] {
        return sway.Run({"wtype", "a"}) == 0 &&
               WaitUntil(1s, [&] { return SessionProcesses(sway, "tovan-wayland").empty(); });
    }, 0ms)) << "a key did not end the saver";
    SleepMs(1000);
    EXPECT_TRUE(SessionProcesses(sway, "tovan-wayland").empty()) << "the saver came straight back";
    EXPECT_FALSE(WaitExit(idle, 0)) << "swayidle ended: " << ReadStderr(idle);
    StopChild(idle, SIGTERM, 5000);
    for (pid_t left : SessionProcesses(sway, "tovan-wayland"))
        kill(left, SIGTERM);
    for (pid_t left : SessionProcesses(sway, "swaylock"))
        kill(left, SIGTERM);
}

}  // namespace
