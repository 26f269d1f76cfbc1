#pragma once
// A sway of the test's own on its headless backend (sway refuses to run as root, so it and every
// client run as the unprivileged user nobody, each session with its own XDG_RUNTIME_DIR), and
// what the tests do with it: outputs through swaymsg, screenshots through grim, keys through
// wtype, tovan-wayland runs.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "xsaver/x_test_support.h"

// The programs a test needs that are not installed, as one line naming them; empty when all are.
std::string MissingPrograms(const std::vector<std::string>& programs);

// `args` as the user nobody (setpriv), with HOME `home`, XDG_RUNTIME_DIR `runtime` and `env` (an
// empty value unsets the variable): how every compositor of the tests and its clients run.
std::vector<std::string> AsUser(const std::string& home, const std::string& runtime,
                                const std::map<std::string, std::string>& env,
                                const std::vector<std::string>& args);

struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // top row first; empty when grim failed
};

class SwaySession {
public:
    // `config` is added to the configuration (output lines, for instance).
    explicit SwaySession(const std::string& config);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    bool Ok() const { return !display_.empty(); }
    const std::string& Error() const { return error_; }
    pid_t Pid() const { return sway_.pid; }

    // `args` run as the session's user with its environment (`setEnv` added; an empty value
    // unsets the variable).
    Child Start(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& setEnv = {});
    // Runs `args` to its end; its exit status, or -1 when it did not end in time.
    int Run(const std::vector<std::string>& args);
    // swaymsg with these words; true when it succeeded.
    bool Swaymsg(const std::vector<std::string>& words);
    // The output's pixels, by grim; or with `region` ("X,Y WxH" in layout coordinates) that part
    // of the layout.
    Screenshot Grab(const std::string& output, const std::string& region = "");
    // Grabs until the output shows `rgb` or `timeoutMs` passes; returns the last grab.
    Screenshot WaitForPicture(const std::string& output, const std::vector<std::uint8_t>& rgb,
                              int timeoutMs, const std::string& region = "");
    // Waits until a surface of app_id tovan is mapped, as swaymsg's tree shows it.
    bool WaitForTovan(int timeoutMs);
    // Starts a pointer and a keyboard for the seat (see input_devices.cpp); true once sway has them.
    bool AddInputDevices();

    std::string File(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    Child sway_;
    Child devices_;
    std::string display_;
    std::string swaysock_;
    std::string error_;
    int grabs_ = 0;
};

struct PictureSize {
    int width, height;
};

// The core's picture at this size and seed after `frames` ticks, then resized to each of
// `resizes` in turn, as RGB: what every frontend shows.
std::vector<std::uint8_t> CoreRgb(int width, int height, std::uint32_t seed, int frames,
                                  const std::vector<PictureSize>& resizes = {});
// The rectangle (x, y, width, height) of an RGB picture `pictureWidth` wide.
std::vector<std::uint8_t> CropRgb(const std::vector<std::uint8_t>& rgb, int pictureWidth, int x,
                                  int y, int width, int height);
// Each pixel of an RGB picture as a `factor` x `factor` block.
std::vector<std::uint8_t> EnlargeRgb(const std::vector<std::uint8_t>& rgb, int width, int height,
                                     int factor);
