/*
 * Launches a compositor through the session base class and takes its pictures over D-Bus. The two
 * halves meet in files under Out(): the shell line started by the constructor saves the bus
 * address there, and Grab() reads it back to call into the same D-Bus session. Each Grab() runs a
 * client process of its own and returns an empty picture if that client hangs or its answer names
 * no PNG.
 */
#include "wayland/kwin_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

KwinSession::KwinSession(int width, int height, int scale)
{
    // Its settings and caches go under HOME, which must be the user's to write.
    for (const char* name : {".config", ".cache", ".local"}) {
        // The result of mkdir is not looked at; the chown decides, and its failure returns before
        // Launch, so nothing is started.
        mkdir(File(name).c_str(), 0755);
        if (chown(File(name).c_str(), 65534, 65534) != 0)
            return;
    }
    const std::string copy = File("kwin_wayland");
    {
        // The inner block closes both streams before the copy is run: Linux refuses to execute a
        // file still open for writing.
        std::ifstream from("/usr/bin/kwin_wayland", std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    chmod(copy.c_str(), 0755);
    const std::string pidFile = Out() + "/kwin.pid";
    SetInnerPidFile(pidFile);
    // The & makes $! the compositor's own pid, and the wait keeps the shell, and with it the bus,
    // alive until the compositor ends.
    Launch({"dbus-run-session", "--", "sh", "-c",
            "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + Out() + "/bus'; '" + copy +
                "' --virtual --width " + std::to_string(width) + " --height " +
                std::to_string(height) + " --scale " + std::to_string(scale) +
                " --socket tovan-kwin --no-lockscreen --no-global-shortcuts & echo $! > '" +
                pidFile + "'; wait $!"},
           {{"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}, {"GIO_USE_VFS", "local"},
            {"GVFS_DISABLE_FUSE", "1"}},
           "tovan-kwin");
}

RgbaPicture KwinSession::Grab()
{
    // It answers ('/tmp/kwin_screenshot_XXXXXX.png',): the file it wrote.
    const std::string answer = Out() + "/answer";
    Child child = Start({"sh", "-c",
                         "gdbus call --session --dest org.kde.KWin --object-path /Screenshot "
                         "--method org.kde.kwin.Screenshot.screenshotFullscreen > '" +
                             answer + "'"},
                        {{"DBUS_SESSION_BUS_ADDRESS", ReadLine(Out() + "/bus")}});
    if (!WaitExit(child, 20000)) {
        StopChild(child, SIGKILL, 1000);
        return RgbaPicture();
    }
    close(child.stderrFd);
    const std::string text = ReadLine(answer);
    const std::size_t from = text.find('/'), to = text.find(".png");
    if (from == std::string::npos || to == std::string::npos)
        return RgbaPicture();
    // The 4 keeps the suffix: in ('/tmp/a.png',) from is 2 and to is 8, so 10 characters are
    // taken.
    const std::string path = text.substr(from, to + 4 - from);
    RgbaPicture picture = ReadRgbaPng(path);
    std::remove(path.c_str());
    return picture;
}
