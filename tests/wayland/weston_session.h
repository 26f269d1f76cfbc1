#pragma once
// weston 10 on its headless backend with the pixman renderer, as the user nobody; --debug makes
// its screenshooter available, and Grab() takes the output's pixels with weston-screenshooter.
#include "wayland/headless_session.h"

class WestonSession : public HeadlessSession {
public:
    // An output of width x height logical pixels at this integer scale.
    WestonSession(int width, int height, int scale);

    // The output's pixels (with alpha); empty when the screenshot failed.
    RgbaPicture Grab();
    // Grabs until every pixel is opaque and its RGB is `rgb`, or `timeoutMs` passes; returns the
    // last grab.
    RgbaPicture WaitForPicture(const std::vector<std::uint8_t>& rgb, int timeoutMs);
};
