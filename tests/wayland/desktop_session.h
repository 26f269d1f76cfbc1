#pragma once
// A compositor other than sway, of the test's own, on its headless backend: weston, cage, KWin or
// mutter, run as sway_session.h runs sway (the user nobody, a runtime folder of the session's
// own, ended by its pid), with what the tests need beside: several outputs, a scale, a D-Bus
// session bus of its own for KWin and mutter that the clients share (their screenshots, input and
// idle monitor are D-Bus services), captures and input.
// Each compositor is captured and driven by what it offers:
//   weston  weston-screenshooter (with --debug), no way to send input
//   cage    grim (wlr-screencopy), no way to send input
//   KWin    its Screenshot D-Bus interface; input through its fake-input protocol
//   mutter  a screen cast (its ScreenCast D-Bus, PipeWire, GStreamer); input through its
//           RemoteDesktop D-Bus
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
    // weston, KWin: every output at this integer scale, `outputs` then in logical pixels (weston's
    // output 640x480 at scale 2 has 1280x960 device pixels).
    int scale = 1;
    // KWin: let every client bind the restricted globals (fake input among them).
    bool trustClients = true;
    // KWin: its lock screen (kscreenlocker), which the tests otherwise leave out.
    bool lockScreen = false;
    // mutter: PipeWire and its session manager, through which mutter's screen casts go out.
    bool capture = false;
    // KWin, mutter: a program of the session's user started on its bus before the compositor,
    // with the compositor's WAYLAND_DISPLAY.
    std::vector<std::string> startFirst = {};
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
    pid_t Pid() const { return compositor_.pid; }
    Desktop Kind() const { return config_.desktop; }
    std::string File(const std::string& name) const { return dir_ / name; }
    // The folder its user may write to (screenshots, logs).
    std::string Out() const { return File("out"); }

    // `args` as the session's user with its environment (WAYLAND_DISPLAY, the session's bus or
    // none), `setEnv` added.
    Child Start(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& setEnv = {});
    // Runs `args` to its end: its exit status, or -1 when it did not end in time; its stdout in
    // `out`.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr,
            int timeoutMs = 20000);

    // Output `index`'s pixels as RGB (weston: its one output, each pixel opaque; cage:
    // HEADLESS-<index+1>; KWin: screen <index>; mutter, with `capture`: Meta-<index>); empty where
    // there is no capture or it failed.
    Screenshot Grab(int index = 0);
    // Grabs until output `index` shows `rgb` or `timeoutMs` passes; returns the last grab.
    Screenshot WaitForPicture(int index, const std::vector<std::uint8_t>& rgb, int timeoutMs);

    // Input for the saver `saverPid`, whose WAYLAND_DEBUG log is `saverLog`, where the compositor
    // takes input from a client (KWin, mutter): "key CODE" (evdev), "click" (the left button),
    // "move DX DY" (relative), through one device (see kwin_input.cpp). The first is sent once the
    // saver's pointer (and keyboard) has entered its surface, and the device goes once the saver
    // has had them all or has ended. False where it cannot be sent, or the saver had neither;
    // `why` then says which.
    bool Input(const std::vector<std::string>& actions, pid_t saverPid,
               const std::string& saverLog, std::string* why = nullptr);

    // The running programs named `comm` of this session (its runtime folder in their
    // environment), wherever they were started from.
    std::vector<pid_t> Programs(const std::string& comm) const;

    const std::string& BusAddress() const { return bus_; }
    // What `startFirst` started.
    Child& First() { return first_; }

private:
    std::map<std::string, std::string> Env(const std::map<std::string, std::string>& setEnv) const;
    // Starts the compositor and waits until its socket appears in the runtime folder; false, with
    // Error() saying why, otherwise.
    bool Launch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const std::string& socket);
    // A file the user can read.
    void WriteFile(const std::string& name, const std::string& text);
    bool StartBus();
    bool StartPipeWire();

    TempDir dir_;
    DesktopConfig config_;
    Child compositor_;
    std::string display_;
    std::string error_;
    Child busDaemon_;
    Child pipewire_, wireplumber_;
    Child first_;
    std::string bus_;
    int runs_ = 0;
};

// The running programs named `comm` that descend from `ancestor`.
std::vector<pid_t> DescendantsNamed(pid_t ancestor, const std::string& comm);

// The programs the session's helpers are: built by the tests (KWin's fake input, mutter's remote
// desktop input); empty where the build has none.
std::string KwinInputProgram();
std::string MutterInputProgram();
std::string MutterCaptureProgram();
// What a capture of mutter needs beside mutter, for MissingPrograms.
std::vector<std::string> MutterCapturePrograms();
