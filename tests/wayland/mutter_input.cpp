// Input for mutter's headless backend, which has no input devices: a session of its
// org.gnome.Mutter.RemoteDesktop D-Bus interface (through GDBus), which lives as long as this
// program's bus connection. Usage: mutter_input [--when FILE] ACTION..., each action one of
//   key CODE     a press and release of the key with that evdev code
//   click        a press and release of the left button
//   move DX DY   a relative move of the pointer
// Status 0 once mutter has taken them all. With --when, the actions wait for FILE to be made, and
// the session ends once it is removed again (input_gate.h).
#include <gio/gio.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "wayland/input_gate.h"

namespace {

const char kService[] = "org.gnome.Mutter.RemoteDesktop";
const char kSessionInterface[] = "org.gnome.Mutter.RemoteDesktop.Session";

// A call that answers nothing or `reply`; false after printing mutter's error.
bool Call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
          GVariant* args, GVariant** reply = nullptr)
{
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus, kService, path, interface, method, args,
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                                                   nullptr, &error);
    if (result == nullptr) {
        std::fprintf(stderr, "mutter_input: %s: %s\n", method, error->message);
        g_error_free(error);
        return false;
    }
    if (reply != nullptr)
        *reply = result;
    else
        g_variant_unref(result);
    return true;
}

bool Notify(GDBusConnection* bus, const std::string& session, const char* method, GVariant* args)
{
    return Call(bus, session.c_str(), kSessionInterface, method, args);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string gate = TakeGate(argc, argv);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "mutter_input: no session bus: %s\n", error->message);
        return 1;
    }
    GVariant* reply = nullptr;
    if (!Call(bus, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
              "CreateSession", nullptr, &reply))
        return 1;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    const std::string session = path;
    g_variant_unref(reply);
    if (!Call(bus, session.c_str(), kSessionInterface, "Start", nullptr))
        return 1;
    // The session's virtual pointer and keyboard come each with its first event and give the
    // seat a pointer and a keyboard; its clients then ask for theirs, and get no event from before.
    // A move of nothing makes the pointer and, where keys are to come, a Shift pressed and
    // released the keyboard (mutter refuses the release of a key not pressed); once the seat has
    // them, and the test says the saver has its own, the first event that counts is sent.
    bool keys = false;
    for (int i = 1; i < argc; ++i)
        keys = keys || std::string(argv[i]) == "key";
    if (!Notify(bus, session, "NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0)) ||
        (keys && (!Notify(bus, session, "NotifyKeyboardKeycode",
                          g_variant_new("(ub)", KEY_LEFTSHIFT, TRUE)) ||
                  !Notify(bus, session, "NotifyKeyboardKeycode",
                          g_variant_new("(ub)", KEY_LEFTSHIFT, FALSE)))))
        return 1;
    if (!WaitForSeat(WL_SEAT_CAPABILITY_POINTER | (keys ? WL_SEAT_CAPABILITY_KEYBOARD : 0))) {
        std::fprintf(stderr, "mutter_input: the seat did not get the devices\n");
        return 1;
    }
    if (!WaitForGate(gate, true)) {
        std::fprintf(stderr, "mutter_input: no word from the test\n");
        return 1;
    }
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string action = argv[i];
        if (action == "key" && i + 1 < argc) {
            const guint32 code = static_cast<guint32>(std::atoi(argv[++i]));
            ok = Notify(bus, session, "NotifyKeyboardKeycode", g_variant_new("(ub)", code, TRUE)) &&
                 Notify(bus, session, "NotifyKeyboardKeycode", g_variant_new("(ub)", code, FALSE));
        } else if (action == "click") {
            ok = Notify(bus, session, "NotifyPointerButton", g_variant_new("(ib)", BTN_LEFT, TRUE)) &&
                 Notify(bus, session, "NotifyPointerButton", g_variant_new("(ib)", BTN_LEFT, FALSE));
        } else if (action == "move" && i + 2 < argc) {
            const double dx = std::atof(argv[i + 1]), dy = std::atof(argv[i + 2]);
            i += 2;
            ok = Notify(bus, session, "NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
        } else {
            std::fprintf(stderr, "usage: mutter_input (key CODE | click | move DX DY)...\n");
            return 2;
        }
    }
    // The virtual devices go with the session: not before the test has seen the events come.
    WaitForGate(gate, false);
    Call(bus, session.c_str(), kSessionInterface, "Stop", nullptr);
    g_object_unref(bus);
    return ok ? 0 : 1;
}
