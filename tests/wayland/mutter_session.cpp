#include "wayland/mutter_session.h"

MutterSession::MutterSession(int width, int height)
{
    // dbus-run-session ends with mutter; mutter's own pid, written by the shell, ends it.
    const std::string pidFile = Out() + "/mutter.pid";
    SetInnerPidFile(pidFile);
    Launch({"dbus-run-session", "--", "sh", "-c",
            "mutter --wayland --headless --no-x11 --virtual-monitor " + std::to_string(width) +
                "x" + std::to_string(height) + " --wayland-display tovan-mutter & echo $! > '" +
                pidFile + "'; wait $!"},
           // No GVFS: its FUSE daemon, started on the session bus, would outlive the session.
           {{"GIO_USE_VFS", "local"}, {"GVFS_DISABLE_FUSE", "1"}}, "tovan-mutter");
}
