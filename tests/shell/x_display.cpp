#include "x_display.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "frame_hash.h"
#include "shell/saver_window.h"
#include "test_support.h"

namespace {

// A fresh name in the work folder, seen from Linux and from Windows (Wine's drive Z:).
struct WorkFile {
    std::string linuxPath;
    std::string windowsPath;
};

WorkFile NewWorkFile(const char* stem)
{
    static unsigned counter = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%lu-%u", stem, GetCurrentProcessId(), ++counter);
    WorkFile file;
    file.linuxPath = std::string(X_WORK_FOLDER) + name;
    file.windowsPath = "Z:" + file.linuxPath;
    DeleteFileA(file.windowsPath.c_str());
    return file;
}

}  // namespace

int RunLinuxCommand(const std::string& command, DWORD timeoutMs)
{
    CreateDirectoryA("Z:" X_WORK_FOLDER, nullptr);
    const WorkFile status = NewWorkFile("status");
    // The status is written whole under another name and then renamed, so that it is complete
    // once the file exists.
    std::string commandLine = "sh -c \"" + command + "; echo $? >" + status.linuxPath +
                              ".new; mv " + status.linuxPath + ".new " + status.linuxPath + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Nothing in the process information is closed: for a Linux program Wine hands back no
    // handles, and leaves there stale values of an earlier start instead (seen: the thread handle
    // and process id of the last Windows program this process started). Closing them closed this
    // process's own handles to that program: a saver being watched then seemed to have ended.
    if (!CreateProcessA("Z:\\bin\\sh", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    if (!WaitUntil([&] {
            return GetFileAttributesA(status.windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
        }, timeoutMs))
        return -1;
    int code = -1;
    std::istringstream(ReadWholeFile(status.windowsPath)) >> code;
    DeleteFileA(status.windowsPath.c_str());
    return code;
}

bool ApplyLayout(const MonitorLayout& layout)
{
    // The dummy outputs know the usual modes, but DUMMY1 takes one only once it has been added
    // to it (adding it twice fails, harmlessly). DUMMY0 is put back at 0, 0 each time; xrandr
    // then moves the outputs so that the leftmost and topmost begin at the X screen's 0, 0.
    std::string command = "xrandr --output DUMMY0 --primary --pos 0x0 --output DUMMY1 ";
    if (layout.mode != nullptr) {
        command = "xrandr --addmode DUMMY1 " + std::string(layout.mode) + " 2>/dev/null; " +
                  command + "--mode " + layout.mode + " " + layout.placement;
    } else {
        command += "--off";
    }
    const int status = RunLinuxCommand(command);
    if (status != 0) {
        std::fprintf(stderr, "\"%s\" ended with %d\n", command.c_str(), status);
        return false;
    }
    // The cursor's bounds follow a moment later; until they do, it stays on the old virtual
    // screen.
    const auto reported = [&] {
        const RECT now = VirtualScreen();
        RECT cursorBounds = {0, 0, 0, 0};
        GetClipCursor(&cursorBounds);
        return EqualRect(&now, &layout.virtualScreen) && EqualRect(&cursorBounds, &now) &&
               GetSystemMetrics(SM_CMONITORS) == layout.monitors;
    };
    // Wine learns of the change from the X server's notices, and the first change after Wine's
    // session began can go unseen. A query of the outputs makes the server probe them and tell
    // again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (WaitUntil(reported, 2000))
            return true;
        if (RunLinuxCommand("xrandr >/dev/null") != 0)
            return false;
    }
    return false;
}

bool XPointerIs(int x, int y)
{
    return RunLinuxCommand("eval $(xdotool getmouselocation --shell) && test $X = " + std::to_string(x) +
                           " && test $Y = " + std::to_string(y)) == 0;
}

bool ShootXScreen(XScreenShot* shot)
{
    const WorkFile file = NewWorkFile("shot");
    if (RunLinuxCommand("import -window root -depth 8 ppm:" + file.linuxPath) != 0)
        return false;
    std::ifstream in(file.windowsPath, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot->width >> shot->height >> maxValue;
    in.get();  // the one white-space character before the pixels
    if (!in || magic != "P6" || maxValue != 255 || shot->width <= 0 || shot->height <= 0)
        return false;
    shot->rgb.resize(static_cast<std::size_t>(shot->width) * shot->height * 3);
    in.read(reinterpret_cast<char*>(shot->rgb.data()),
            static_cast<std::streamsize>(shot->rgb.size()));
    const bool complete = static_cast<std::size_t>(in.gcount()) == shot->rgb.size();
    in.close();
    DeleteFileA(file.windowsPath.c_str());
    return complete;
}

std::uint64_t HashShot(const XScreenShot& shot)
{
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        hash = HashRgb(hash, shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]);
    return hash;
}
