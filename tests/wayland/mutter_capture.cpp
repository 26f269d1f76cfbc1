// A picture of one of mutter's monitors: a session of its org.gnome.Mutter.ScreenCast D-Bus
// interface (through GDBus), which lives as long as this program's bus connection, records the
// monitor; mutter hands the frames out as a PipeWire stream, and GStreamer's pipewiresrc writes one
// of them as a PNG. Usage: mutter_capture CONNECTOR OUT.png (the virtual monitors are Meta-0, ...).
// Needs a PipeWire daemon with a session manager (wireplumber) on the session.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

const char kService[] = "org.gnome.Mutter.ScreenCast";

GVariant* Call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
               GVariant* args)
{
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus, kService, path, interface, method, args,
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                                                   nullptr, &error);
    if (result == nullptr) {
        std::fprintf(stderr, "mutter_capture: %s: %s\n", method, error->message);
        g_error_free(error);
    }
    return result;
}

struct Stream {
    guint32 node = 0;
    GMainLoop* loop = nullptr;
};

void OnStreamAdded(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                   GVariant* parameters, gpointer data)
{
    Stream& stream = *static_cast<Stream*>(data);
    g_variant_get(parameters, "(u)", &stream.node);
    g_main_loop_quit(stream.loop);
}

gboolean OnTimeout(gpointer data)
{
    g_main_loop_quit(static_cast<Stream*>(data)->loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mutter_capture CONNECTOR OUT.png\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "mutter_capture: no session bus: %s\n", error->message);
        return 1;
    }
    GVariant* reply = Call(bus, "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                           "CreateSession", g_variant_new_parsed("(@a{sv} {},)"));
    if (reply == nullptr)
        return 1;
    gchar* session = nullptr;
    g_variant_get(reply, "(o)", &session);
    g_variant_unref(reply);
    // The cursor left out: only the monitor's own pixels.
    reply = Call(bus, session, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                 g_variant_new_parsed("(%s, {'cursor-mode': <uint32 0>})", argv[1]));
    if (reply == nullptr)
        return 1;
    gchar* streamPath = nullptr;
    g_variant_get(reply, "(o)", &streamPath);
    g_variant_unref(reply);
    Stream stream;
    stream.loop = g_main_loop_new(nullptr, FALSE);
    g_dbus_connection_signal_subscribe(bus, kService, "org.gnome.Mutter.ScreenCast.Stream",
                                       "PipeWireStreamAdded", streamPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnStreamAdded, &stream, nullptr);
    reply = Call(bus, session, "org.gnome.Mutter.ScreenCast.Session", "Start", nullptr);
    if (reply == nullptr)
        return 1;
    g_variant_unref(reply);
    g_timeout_add(10000, OnTimeout, &stream);
    g_main_loop_run(stream.loop);
    if (stream.node == 0) {
        std::fprintf(stderr, "mutter_capture: no PipeWire stream\n");
        return 1;
    }
    const std::string command = "gst-launch-1.0 -q pipewiresrc path=" + std::to_string(stream.node) +
                                " num-buffers=1 ! videoconvert ! video/x-raw,format=RGB ! pngenc ! "
                                "filesink location=" + argv[2];
    gint status = 0;
    gchar* err = nullptr;
    const gboolean ran = g_spawn_command_line_sync(command.c_str(), nullptr, &err, &status, &error);
    const bool ok = ran && g_spawn_check_wait_status(status, nullptr);
    if (!ok)
        std::fprintf(stderr, "mutter_capture: %s failed: %s\n", command.c_str(),
                     ran ? err : error->message);
    GVariant* stopped = Call(bus, session, "org.gnome.Mutter.ScreenCast.Session", "Stop", nullptr);
    if (stopped != nullptr)
        g_variant_unref(stopped);
    // Everything freed, so that the sanitizer build's leak check has nothing to say.
    if (error != nullptr)
        g_error_free(error);
    g_free(err);
    g_free(streamPath);
    g_free(session);
    g_main_loop_unref(stream.loop);
    g_object_unref(bus);
    return ok ? 0 : 1;
}
