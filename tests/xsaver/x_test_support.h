#pragma once
// What the tests of the X11 saver share: a private Xvfb (or Xorg for several monitors), child
// processes with their stderr, and the pixels of a window as RGB, to compare with the core's
// frames.
#include <sys/types.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An Xvfb of our own on a display number it picks itself (-displayfd), so parallel tests and
// other users of the machine never meet. Ended (by its pid) when the object goes.
class XvfbServer {
public:
    // `screen` as Xvfb's -screen takes it, e.g. "640x480x24"; `extra` more arguments.
    explicit XvfbServer(const std::string& screen = "640x480x24",
                        const std::vector<std::string>& extra = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Ok() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }  // ":N"
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Xorg with the dummy video driver (tests/xorg_dummy.conf), where xrandr makes monitors of the
// outputs: DUMMY0 comes up alone, DUMMY1 and on are off. Xorg wants root; anyone else gets a
// server that is not Ok() and a Problem() that says so. Ended (by its pid) when the object goes.
class XorgDummyServer {
public:
    XorgDummyServer();
    ~XorgDummyServer();
    XorgDummyServer(const XorgDummyServer&) = delete;
    XorgDummyServer& operator=(const XorgDummyServer&) = delete;

    bool Ok() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }  // ":N"
    const std::string& Problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string logFolder_;  // its log, kept when it did not start
    std::string problem_;
};

// A program the test started; its stderr is collected in a pipe.
struct Child {
    pid_t pid = -1;
    int stderrFd = -1;
    bool exited = false;
    int status = 0;  // the raw wait status, once exited
};

// Starts `args` (args[0] a path) with the environment of the test plus `setEnv` (an empty value
// unsets the variable). stdout goes to /dev/null.
Child Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& setEnv);
// Waits up to `timeoutMs` for the child to end; true when it has.
bool WaitExit(Child& child, int timeoutMs);
// Sends a signal to the child and waits for it; ends it with SIGKILL if it outlives `timeoutMs`.
bool StopChild(Child& child, int signal, int timeoutMs);
// All that the child wrote on stderr so far (reads until EOF once it has exited).
std::string ReadStderr(Child& child);

// A top-level black window on `display`, mapped, of the given size; waits until it is viewable.
Window MakeTestWindow(Display* display, int width, int height, long eventMask = 0);
// Resizes a window and waits until the server has done it.
void ResizeTestWindow(Display* display, Window window, int width, int height);

// A window's pixels as R,G,B bytes, top row first, read with XGetImage; empty when it failed.
std::vector<std::uint8_t> CaptureRgb(Display* display, Window window, int width, int height);
// The FNV-1a hash of frame_hash.h over RGB bytes.
std::uint64_t HashRgbBytes(const std::vector<std::uint8_t>& rgb);
// Captures until the window's pixels hash to `hash` or `timeoutMs` passes; returns the last capture.
std::vector<std::uint8_t> WaitForPicture(Display* display, Window window, int width, int height,
                                         std::uint64_t hash, int timeoutMs);
// Number of pixels in which two RGB pictures of the same size differ.
int DifferingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The core's picture after `frames` ticks at this size and seed, as RGB, top row first.
std::vector<std::uint8_t> CoreFrameRgb(int width, int height, std::uint32_t seed, int frames);

// An RGB picture of width x height shown at `scale` on deviceWidth x deviceHeight pixels: each
// pixel an s x s block from the top-left corner, the blocks past the device's size cut.
std::vector<std::uint8_t> ScaleRgb(const std::vector<std::uint8_t>& rgb, int width, int scale,
                                   int deviceWidth, int deviceHeight);

// The core's picture at a window of deviceWidth x deviceHeight at `scale`: its frame at the
// reduced extent (the device's size divided by the scale, rounded up), each pixel an s x s block.
std::vector<std::uint8_t> ScaledCoreFrameRgb(int deviceWidth, int deviceHeight, int scale,
                                             std::uint32_t seed, int frames);

// The segments listed in /proc/sysvipc/shm (what ipcs -m shows) whose creator is `pid`; with
// `unmarkedOnly`, only those not yet marked for removal, which would outlive every process.
int SegmentsCreatedBy(pid_t pid, bool unmarkedOnly = false);
// The ids of those segments.
std::vector<long> SegmentIdsCreatedBy(pid_t pid);

// Sleeps for `ms` milliseconds.
void SleepMs(int ms);

// The id of a window as the options take it, in 0x hex.
std::string HexId(unsigned long id);

// Shrinks the screen of `display` with RandR (its outputs switched off first, as Xvfb needs
// before its screen may change size). True when the root then has the new size.
bool ResizeScreen(Display* display, int width, int height);

// A tovan run on `display`: XSCREENSAVER_WINDOW unset unless `setEnv` gives it.
Child StartTovan(const std::string& display, const std::vector<std::string>& args,
                 std::map<std::string, std::string> setEnv = {});
