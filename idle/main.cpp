// tovan-gnome-idle: starts tovan-wayland each time a GNOME session has been idle for a while.
// GNOME's compositor offers Wayland clients no idle protocol, but mutter's idle monitor on the
// session bus tells when the session has been idle for a given time; this program waits for that
// and starts the saver, which ends itself on input. GNOME's own blanking and lock come at their
// own times, over the saver.
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/shown_value.h"
#include "idle/idle_monitor.h"
#include "idle/idle_options.h"
#include "saver/standard_output.h"
#include "tovan_version.h"

namespace {

struct Idle {
    GMainLoop* loop = nullptr;
    std::vector<std::string> saver;
    GPid saverPid = 0;  // the saver started and not yet ended
};

void OnSaverEnded(GPid pid, gint, gpointer data)
{
    Idle& idle = *static_cast<Idle*>(data);
    g_spawn_close_pid(pid);
    if (idle.saverPid == pid)
        idle.saverPid = 0;
}

// One saver at a time: while the one started runs, a firing (after a movement too small to end
// it, say) starts nothing.
void StartSaver(Idle& idle)
{
    if (idle.saverPid != 0)
        return;
    std::vector<gchar*> argv;
    for (std::string& arg : idle.saver)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    // A bare name is looked up in PATH, as a shell would.
    const bool bare = idle.saver[0].find('/') == std::string::npos;
    GError* error = nullptr;
    GPid pid = 0;
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD |
                                                (bare ? G_SPAWN_SEARCH_PATH : 0)),
                       nullptr, nullptr, &pid, &error)) {
        // GLib's message names the program too: both shown escaped, so that a name with a line
        // break or a terminal's control sequence in it stays one line and drives nothing.
        std::fprintf(stderr, "tovan-gnome-idle: cannot start %s: %s\n", ShownValue(idle.saver[0]).c_str(),
                     ShownValue(error->message).c_str());
        g_error_free(error);
        return;
    }
    idle.saverPid = pid;
    g_child_watch_add(pid, OnSaverEnded, &idle);
}

// The tovan-wayland installed beside this program, wherever the package put both.
std::string DefaultSaver()
{
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    if (self == nullptr)
        return "tovan-wayland";
    char* folder = g_path_get_dirname(self);
    const std::string saver = std::string(folder) + "/tovan-wayland";
    g_free(folder);
    g_free(self);
    return saver;
}

gboolean OnStopSignal(gpointer data)
{
    g_main_loop_quit(static_cast<Idle*>(data)->loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv)
{
    IdleOptions options;
    std::string error;
    if (!ParseIdleOptions(argc, argv, DefaultSaver(), options, error)) {
        std::fprintf(stderr, "tovan-gnome-idle: %s (see tovan-gnome-idle -help)\n", error.c_str());
        return 2;
    }
    if (options.help)
        return PrintToStandardOutput("tovan-gnome-idle", kIdleUsage);
    if (options.version)
        return PrintToStandardOutput("tovan-gnome-idle", "tovan " TOVAN_VERSION "\n");
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        std::fprintf(stderr, "tovan-gnome-idle: no session bus (DBUS_SESSION_BUS_ADDRESS)\n");
        return 1;
    }
    // The bus lost ends the session's program, not with a signal to itself.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    Idle idle;
    idle.loop = g_main_loop_new(nullptr, FALSE);
    idle.saver = options.saver;
    g_signal_connect_swapped(bus, "closed", G_CALLBACK(g_main_loop_quit), idle.loop);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal, OnStopSignal, &idle);
    int status = 0;
    {
        IdleMonitorWatch watch(bus, options.timeoutSeconds * 1000u, [&idle] { StartSaver(idle); });
        g_main_loop_run(idle.loop);
        if (g_dbus_connection_is_closed(bus)) {
            std::fprintf(stderr, "tovan-gnome-idle: lost the session bus\n");
            status = 1;
        }
    }
    g_main_loop_unref(idle.loop);
    g_object_unref(bus);
    return status;
}
