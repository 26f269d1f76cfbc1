#pragma once
// A headless compositor of the test's own (weston, cage, mutter, ...), run as the unprivileged
// user nobody with a runtime folder of its own, as sway_session.h does for sway: what is common
// to starting one, running its clients and ending it by its pid.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "xsaver/x_test_support.h"

class HeadlessSession {
public:
    HeadlessSession();
    virtual ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;

    bool Ok() const { return !display_.empty(); }
    const std::string& Error() const { return error_; }
    pid_t Pid() const { return compositor_.pid; }
    const std::string& Display() const { return display_; }

    // `args` run as the session's user with WAYLAND_DISPLAY set (`setEnv` added; an empty value
    // unsets the variable).
    Child Start(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& setEnv = {});
    // Runs `args` to its end; its exit status, or -1 when it did not end within `timeoutMs`.
    int Run(const std::vector<std::string>& args, int timeoutMs = 20000);

    std::string File(const std::string& name) const { return dir_ / name; }
    // The folder its user may write to (screenshots, logs).
    std::string Out() const { return File("out"); }

protected:
    // Starts the compositor (`args` as the user, with `env` added) and waits until its socket
    // `socket` appears in the runtime folder; false, with Error() saying why, otherwise.
    bool Launch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                const std::string& socket);
    // Writes a file the user can read.
    void WriteFile(const std::string& name, const std::string& text);
    // Set when the compositor's own pid is not the one started (it runs below a wrapper): it is
    // ended first, by that pid.
    void SetInnerPidFile(const std::string& path) { innerPidFile_ = path; }

    std::vector<std::string> AsUser(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& setEnv) const;

    TempDir dir_;
    Child compositor_;
    std::string display_;
    std::string error_;
    std::string innerPidFile_;
};

// A PNG's pixels as RGBA, top row first (empty when it cannot be read).
struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};
RgbaPicture ReadRgbaPng(const std::string& path);
// The RGB of an RGBA picture whose every pixel is opaque; empty when one is not.
std::vector<std::uint8_t> OpaqueRgb(const RgbaPicture& picture);
