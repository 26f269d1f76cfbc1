#pragma once
// What the tests under the real screen lockers (XScreenSaver's daemon, xsecurelock) share: a
// scratch folder the locker's user may use, a copy of tovan of the test's own whose processes can
// be counted, the locker run as an unprivileged user, and a look at the screen's colours.
#include <pwd.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A folder in /tmp that every user may read, removed with all it holds when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

// Copies a program, executable by everyone.
bool CopyExecutable(const std::string& from, const std::string& to);

// Writes `text` to the file at `path`; true when all of it was written.
bool WriteFile(const std::string& path, const std::string& text);

// The text of a ~/.xscreensaver that runs `command` as the one program, selected (mode one), with
// no lock, fade or power saving, and half an hour before it blanks by itself.
std::string XscreensaverSettings(const std::string& command);

// The running processes that execute the file at `path`.
std::vector<pid_t> ProcessesRunning(const std::string& path);

// The running processes below `ancestor`: its children, theirs, and so on.
std::vector<pid_t> DescendantsOf(pid_t ancestor);

// Runs `args` with DISPLAY set and waits for it (up to 20 s); true when it ended with status 0.
bool RunCommand(const std::string& display, const std::vector<std::string>& args);

// The lockers refuse to run their programs as root: as root, `args` are run through setpriv as
// the unprivileged user nobody (whom `owned` files and folders are given to), else unchanged.
// Empty when there is no such user.
std::vector<std::string> AsUnprivilegedUser(std::vector<std::string> args,
                                            const std::vector<std::string>& owned);

struct ScreenLook {
    int lit = 0;         // pixels that are not black
    int paleYellow = 0;  // pixels of a fresh triangle: 240, 240, 80
    int outOfOrder = 0;  // pixels whose channels do not fall from red to blue
};

// The animation's colours all have red >= green >= blue: a triangle starts at (240, 240, 80),
// red fades slower than green and blue, and sums capped at 255 keep that order.
ScreenLook Look(const std::vector<std::uint8_t>& rgb);
