#pragma once
// cage 0.1 (wlroots) on the headless backend, as the user nobody: a kiosk that runs one command
// (here a shell line) on its one 1280x720 output, HEADLESS-1, and ends with it.
#include "wayland/headless_session.h"

class CageSession : public HeadlessSession {
public:
    explicit CageSession(const std::string& shellLine);

    // The output's pixels by grim; empty when it failed.
    RgbaPicture Grab();
};
