/*
 * Starts cage headless with software rendering around one shell line, and captures its output by
 * having grim write a PNG that is read back and then deleted.
 */
#include "wayland/cage_session.h"

#include <cstdio>

CageSession::CageSession(const std::string& shellLine)
{
    Launch({"cage", "--", "sh", "-c", shellLine},
           {{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"},
            {"WLR_LIBINPUT_NO_DEVICES", "1"}},
           "wayland-0");
}

RgbaPicture CageSession::Grab()
{
    const std::string path = Out() + "/grab.png";
    if (Run({"grim", "-o", "HEADLESS-1", path}) != 0)
        return RgbaPicture();
    RgbaPicture picture = ReadRgbaPng(path);
    std::remove(path.c_str());
    return picture;
}
