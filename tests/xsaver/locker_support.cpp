/*
 * Helpers for running a screen locker in a test and judging the result. A scratch folder holds the
 * program copies and settings, and AsUnprivilegedUser builds a command line that drops root before
 * the locker starts. The process functions read /proc to tell what is running and beneath whom,
 * and Look reduces a screenshot to three pixel counts. Failures come back as false or an empty
 * result, which the caller has to check.
 */
#include "xsaver/locker_support.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "xsaver/x_test_support.h"

namespace {

// A non-zero result stops the walk, so the first entry that cannot be removed leaves the rest in
// place.
int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    return std::remove(path);
}

}  // namespace

ScratchFolder::ScratchFolder()
{
    char pattern[] = "/tmp/tovan-locker-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    dir_ = pattern;
    // mkdtemp makes the folder with mode 0700; the locker's user, who may not be its owner, has to
    // get in and read.
    chmod(dir_.c_str(), 0755);
}

ScratchFolder::~ScratchFolder()
{
    // FTW_DEPTH visits the contents before their folder, which must be empty to be removed.
    // FTW_PHYS keeps the walk from following symbolic links out of the folder.
    if (!dir_.empty())
        nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool CopyExecutable(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // Closed before the check so that a failed last write counts, and because Linux refuses to
    // execute a file that is still open for writing.
    out.close();
    return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return out.good();
}

std::string XscreensaverSettings(const std::string& command)
{
    // Mode "one" with selected 0 picks the first entry of the list, the command given here. The
    // entry ends in a backslash and an n as text, then a real newline.
    return "mode:\t\tone\n"
           "selected:\t0\n"
           "timeout:\t0:30:00\n"
           "cycle:\t\t0:30:00\n"
           "lock:\t\tFalse\n"
           "splash:\t\tFalse\n"
           "fade:\t\tFalse\n"
           "unfade:\t\tFalse\n"
           "dpmsEnabled:\tFalse\n"
           "grabDesktopImages: False\n"
           "programs:\t\"Tovan\" " +
           command + " \\n\n";
}

// Compares with the resolved target of /proc/PID/exe, so `path` must be absolute and free of
// symbolic links. Processes whose link cannot be read are passed over.
std::vector<pid_t> ProcessesRunning(const std::string& path)
{
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return pids;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path)
            pids.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    closedir(proc);
    return pids;
}

std::vector<pid_t> DescendantsOf(pid_t ancestor)
{
    // Records each process's parent first, then climbs from every process. With 60 under 50 and 70
    // under 60, asking for 50 gives 60 and 70: from 70 the climb goes 60, 50. The ancestor itself
    // is not included.
    std::map<pid_t, pid_t> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return {};
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces and parentheses, so start after the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent)
            parents[std::atoi(entry->d_name)] = parent;
    }
    closedir(proc);
    std::vector<pid_t> below;
    for (const auto& [pid, parent] : parents) {
        bool found = false;
        // Stops at process 1, or at 0 when a parent is not in the map, so `ancestor` must be
        // greater than 1.
        for (pid_t up = parent; up > 1 && !found; up = parents.count(up) != 0 ? parents[up] : 0)
            found = up == ancestor;
        if (found)
            below.push_back(pid);
    }
    return below;
}

bool RunCommand(const std::string& display, const std::vector<std::string>& args)
{
    Child child = Spawn(args, {{"DISPLAY", display}});
    if (!WaitExit(child, 20000)) {
        StopChild(child, SIGKILL, 5000);
        return false;
    }
    return WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
}

std::vector<std::string> AsUnprivilegedUser(std::vector<std::string> args,
                                            const std::vector<std::string>& owned)
{
    // Without root the command is returned unchanged and no owner is changed.
    if (geteuid() != 0)
        return args;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        return {};
    // Changes just the paths listed, not what lies inside them, so a file within a listed folder
    // needs its own entry.
    for (const std::string& path : owned)
        if (chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return {};
    args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"});
    return args;
}

ScreenLook Look(const std::vector<std::uint8_t>& rgb)
{
    ScreenLook look;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        look.lit += r != 0 || g != 0 || b != 0;
        look.paleYellow += r == 240 && g == 240 && b == 80;
        // Counts pixels that break red >= green >= blue: (240, 240, 80) keeps the order, (0, 0,
        // 255) does not.
        look.outOfOrder += r < g || g < b;
    }
    return look;
}
