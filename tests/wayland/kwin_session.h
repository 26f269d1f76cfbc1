#pragma once
// KWin 5.27 (KDE Plasma's compositor) with a virtual output, as the user nobody, in a D-Bus
// session of its own. /usr/bin/kwin_wayland carries a file capability that cannot be granted
// here, so a plain copy of it runs; Grab() asks it for a screenshot over D-Bus.
#include "wayland/headless_session.h"

class KwinSession : public HeadlessSession {
public:
    // An output of width x height logical pixels at this integer scale.
    KwinSession(int width, int height, int scale);

    // KWin's screenshot of the whole desktop (in logical pixels); empty when it failed.
    RgbaPicture Grab();
};
