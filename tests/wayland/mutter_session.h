#pragma once
// mutter 43 (GNOME's compositor) headless with one virtual monitor, as the user nobody, in a
// D-Bus session of its own (dbus-run-session), which it needs.
#include "wayland/headless_session.h"

class MutterSession : public HeadlessSession {
public:
    MutterSession(int width, int height);
};
