#pragma once
// A compositor other than sway, of the test's own, on its headless backend: weston, cage, KWin or
// mutter. Like the sway session, it and every client run as the unprivileged user nobody with a
// runtime folder of the session's own; KWin and mutter get a D-Bus session bus of their own too,
// which the clients share (their screenshots, input and idle monitor are D-Bus services).
// Each compositor is captured and driven by what it offers:
//   weston  weston-screenshooter (with --debug), no way to send input
//   cage    grim (wlr-screencopy), no way to send input
//   KWin    its Screenshot D-Bus interface; input through its fake-input protocol
//   mutter  no capture (its screen casts need PipeWire); input through its RemoteDesktop D-Bus
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "wayland/sway_session.h"
#include "xsaver/x_test_support.h"

enum class Desktop { Weston, Cage, Kwin, Mutter };

struct DesktopOutput {
    int width, height;
};

struct DesktopConfig {
    Desktop desktop;
    // Sizes in device pixels. cage's outputs are wlroots' headless default, 1280x720, whatever
    // is asked; weston's headless backend makes one output.
    std::vector<DesktopOutput> outputs = {{640, 480}};
    // KWin: let every client bind the restricted globals (fake input among them).
    bool trustClients = true;
};

// The programs a compositor's tests need, for MissingPrograms.
std::vector<std::string> DesktopPrograms(Desktop desktop);
const char* DesktopName(Desktop desktop);

class DesktopSession {
public:
    explicit DesktopSession(const DesktopConfig& config);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool Ok() const { return !display_.empty(); }
    const std::string& Error() const { return error_; }
    Desktop Kind() const { return config_.desktop; }
    pid_t Pid() const { return compositor_.pid; }

    // `args` as the session's user with its environment (WAYLAND_DISPLAY, the bus), `setEnv`
    // added (an empty value unsets the variable).
    Child Start(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& setEnv = {});
    // Runs `args` to its end: its exit status, or -1 when it did not end in time. Its stdout in
    // `out` when given.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr,
            int timeoutMs = 20000);

    // Output `index`'s pixels (weston: its one output; cage: HEADLESS-<index+1>; KWin: screen
    // <index>); empty where the compositor has no capture or it failed.
    Screenshot Grab(int index = 0);
    // Grabs until output `index` shows `rgb` or `timeoutMs` passes; returns the last grab.
    Screenshot WaitForPicture(int index, const std::vector<std::uint8_t>& rgb, int timeoutMs);

    // Input, where the compositor takes it from a client (KWin, mutter): a key (evdev code), a
    // click of the left button, a relative move of the pointer. False where it cannot be sent.
    bool Key(int evdevCode);
    bool Click();
    bool Move(int dx, int dy);
    // Several at once, through one device: "key CODE", "click", "move DX DY" (see kwin_input.cpp).
    bool Input(const std::vector<std::string>& actions);

    std::string File(const std::string& name) const { return dir_ / name; }
    const std::string& BusAddress() const { return bus_; }

private:
    std::vector<std::string> AsUser(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& setEnv) const;
    bool StartBus();

    DesktopConfig config_;
    TempDir dir_;
    Child bus_daemon_;
    Child compositor_;
    std::string bus_;
    std::string display_;
    std::string error_;
    int grabs_ = 0;
};

// The running programs named `comm` that descend from `ancestor`.
std::vector<pid_t> DescendantsNamed(pid_t ancestor, const std::string& comm);

// The programs the session's helpers are: built by the tests (KWin's fake input, mutter's remote
// desktop input); empty where the build has none.
std::string KwinInputProgram();
std::string MutterInputProgram();
