/*
 * Starts X servers and client programs as child processes, watches and ends them, and reads back
 * what they put on the screen. Both server classes go through StartXServer and StopXServer, while
 * other programs go through Spawn, whose Child record carries the pid, the stderr pipe and the
 * exit state that WaitExit, StopChild and ReadStderr share. Captured windows and the core's own
 * frames both become packed R,G,B bytes, so a test can compare them by hash or pixel by pixel. The
 * remaining helpers read the kernel's shared memory table, resize the screen and start tovan with
 * its environment set.
 */
#include "xsaver/x_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core_frame.h"
#include "frame_hash.h"
#include "wait_until.h"
#include "image/dib_image.h"
#include "spiral/spiral_draw.h"

namespace {

// Runs in the forked child and replaces it with the program. The argv entries point into `args`,
// which stays alive until execv succeeds. execv returns only on failure, and then _exit rather
// than exit leaves the parent's atexit handlers and unflushed stdio buffers alone. A test sees
// status 127 for a program that could not be run.
[[noreturn]] void ExecOrDie(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Counts the zero bits below the lowest set bit, which is how far a colour mask must be shifted
// down: 0xff00 gives 8. Zero gives 0; without the test for it the loop would never end.
int LowestBit(unsigned long v)
{
    int n = 0;
    while (v != 0 && (v & 1) == 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

namespace {

// Starts an X server (`args`, args[0] a path) that picks its own display number and writes it on
// the file descriptor given after -displayfd once it accepts connections; sets `name` to ":N"
// then. With no stdio of ours, and with `newSession` in a session of its own (Xorg would take a
// controlling terminal of ours for its console). Returns its pid.
pid_t StartXServer(std::vector<std::string> args, bool newSession, std::string& name)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // The option goes in right after the program's path. The descriptor's number means the same
    // thing in the server, because fork and exec keep the pipe's write end open under it.
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (newSession)
            setsid();
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        ExecOrDie(args);
    }
    // With our copy of the write end closed, a server that dies hangs up the pipe, and the wait
    // below ends early instead of running its full time.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string number;
    pollfd pfd = {fds[0], POLLIN, 0};
    // The number, a digit at a time as the server writes it; the poll is the wait.
    WaitUntil(20s, [&] {
        if (poll(&pfd, 1, 200) < 0)
            return true;
        // A poll that timed out leaves revents at zero, so the wait goes round again. POLLHUP
        // counts as ready, so that the read below sees the end of the pipe.
        if ((pfd.revents & (POLLIN | POLLHUP)) == 0)
            return false;
        char c;
        // The newline ends the number; a read of 0 bytes means that the server closed its end.
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            return true;
        number += c;
        return false;
    }, 0ms);
    close(fds[0]);
    // When no digit came, `name` stays empty, which is what Ok() tests. The pid is returned all
    // the same, so that the owner's destructor can still end that process.
    if (!number.empty())
        name = ":" + number;
    return pid;
}

// Asks with SIGTERM, then forces with SIGKILL after 5 seconds. The waitpid calls also reap the
// process, so no zombie is left behind.
void StopXServer(pid_t pid)
{
    // A server that was never started has pid -1, and kill(-1) would signal every process we are
    // allowed to signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status;
    if (WaitUntil(5s, [&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10ms))
        return;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

}  // namespace

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra)
{
    // -noreset keeps the server from resetting itself when its last client disconnects, so a test
    // may close its display and open another.
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-screen", "0", screen, "-nolisten", "tcp",
                                     "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = StartXServer(args, false, name_);
}

XvfbServer::~XvfbServer()
{
    StopXServer(pid_);
}

XorgDummyServer::XorgDummyServer()
{
    if (geteuid() != 0) {
        problem_ = "Xorg with the dummy driver must be started as root";
        return;
    }
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/tovan-xorg-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        problem_ = "no folder for Xorg's log";
        return;
    }
    logFolder_ = folder;
    // It shares the console's virtual terminal and never switches it.
    pid_ = StartXServer({"/usr/bin/Xorg", "-config", XORG_DUMMY_CONF, "-noreset", "-nolisten", "tcp",
                         "-novtswitch", "-sharevts", "-logfile", logFolder_ + "/xorg.log"},
                        true, name_);
    if (name_.empty())
        problem_ = "Xorg did not start; its log is " + logFolder_ + "/xorg.log";
}

XorgDummyServer::~XorgDummyServer()
{
    // The server goes first, since it has the log open. The folder is removed only after a good
    // start; otherwise Problem() has named the log in it and someone may want to read it.
    StopXServer(pid_);
    if (!logFolder_.empty() && Ok()) {
        std::remove((logFolder_ + "/xorg.log").c_str());
        std::remove((logFolder_ + "/xorg.log.old").c_str());
        rmdir(logFolder_.c_str());
    }
}

// Forks with stderr on a pipe. If the pipe or the fork fails, the Child has pid -1, which
// StopChild takes as nothing to stop.
Child Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& setEnv)
{
    Child child;
    int fds[2];
    if (pipe(fds) != 0)
        return child;
    child.pid = fork();
    if (child.pid == 0) {
        close(fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(fds[1], 2);
        // These changes happen after the fork, so the test's own environment stays as it was.
        for (const auto& [name, value] : setEnv) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        ExecOrDie(args);
    }
    close(fds[1]);
    child.stderrFd = fds[0];
    // Non-blocking, so that ReadStderr returns at once when a running child has written nothing
    // new.
    fcntl(child.stderrFd, F_SETFL, O_NONBLOCK);
    return child;
}

bool WaitExit(Child& child, int timeoutMs)
{
    // Once reaped, the pid no longer belongs to the child and a second waitpid would fail, so the
    // flag answers from then on and `status` keeps its value.
    if (child.exited)
        return true;
    child.exited = WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        return waitpid(child.pid, &child.status, WNOHANG) == child.pid;
    }, 5ms);
    return child.exited;
}

// True when the child was already gone or ended in time by itself or by `signal`; false when
// SIGKILL was needed. The guard on the pid also keeps kill from being called with -1.
bool StopChild(Child& child, int signal, int timeoutMs)
{
    if (child.pid <= 0 || child.exited)
        return true;
    kill(child.pid, signal);
    if (WaitExit(child, timeoutMs))
        return true;
    kill(child.pid, SIGKILL);
    WaitExit(child, 10000);
    return false;
}

// Reading empties the pipe, so each call returns only what came since the last one; a caller that
// wants the whole log appends the pieces, as RealDaemon::Pump does.
std::string ReadStderr(Child& child)
{
    std::string text;
    if (child.stderrFd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(child.stderrFd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EAGAIN && child.exited) {
            // The writer may be a grandchild still holding the pipe; what is there is enough.
            break;
        }
        break;
    }
    return text;
}

Window MakeTestWindow(Display* display, int width, int height, long eventMask)
{
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(display, screen);
    // StructureNotifyMask is added whatever the caller asks for, because the loop below would wait
    // forever for a MapNotify that was not selected.
    attributes.event_mask = eventMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask, &attributes);
    XMapWindow(display, window);
    XEvent event;
    // Takes this window's structure events off the queue up to and including MapNotify, so a
    // caller will not see those again.
    do
        XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return window;
}

void ResizeTestWindow(Display* display, Window window, int width, int height)
{
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // False leaves the events that arrive meanwhile in the queue for the caller.
    XSync(display, False);
}

std::vector<std::uint8_t> CaptureRgb(Display* display, Window window, int width, int height)
{
    std::vector<std::uint8_t> rgb;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return rgb;
    // The window must be viewable and the rectangle on the screen, or the server answers with a
    // BadMatch error.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return rgb;
    const Visual* v = attributes.visual;
    if (image->bits_per_pixel == 32 && v->red_mask == 0xff0000 && v->green_mask == 0xff00 &&
        v->blue_mask == 0xff) {
        // The usual layout, read byte by byte: XGetPixel on each pixel of a whole screen takes a
        // second in a sanitizer build. Where red, green and blue lie among a pixel's four bytes:
        const bool lsbFirst = image->byte_order == LSBFirst;
        // A pixel is 0x00RRGGBB. Least significant byte first it lies in memory as B, G, R, pad,
        // so red is byte 2; the other way round it is pad, R, G, B, and red is byte 1.
        const int red = lsbFirst ? 2 : 1, green = lsbFirst ? 1 : 2, blue = lsbFirst ? 0 : 3;
        rgb.resize(static_cast<std::size_t>(width) * height * 3);
        std::uint8_t* out = rgb.data();
        for (int y = 0; y < height; ++y) {
            // Rows start bytes_per_line apart, which may be more than 4 * width when they are
            // padded.
            const auto* pixel =
                reinterpret_cast<const std::uint8_t*>(image->data) + y * image->bytes_per_line;
            for (int x = 0; x < width; ++x, pixel += 4, out += 3) {
                out[0] = pixel[red];
                out[1] = pixel[green];
                out[2] = pixel[blue];
            }
        }
        XDestroyImage(image);
        return rgb;
    }
    const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            for (unsigned long mask : masks) {
                // Stretches a channel of any depth to 0..255. With the red mask 0xf800 the shift
                // is 11 and `top` is 31, so a value of 16 becomes 16 * 255 / 31 = 131. An empty
                // mask gives 0 instead of a division by zero.
                const unsigned long top = mask >> LowestBit(mask);
                const unsigned long value = (pixel & mask) >> LowestBit(mask);
                rgb.push_back(static_cast<std::uint8_t>(top == 0 ? 0 : value * 255 / top));
            }
        }
    XDestroyImage(image);
    return rgb;
}

// Takes whole triples only; an empty capture hashes to kHashStart.
std::uint64_t HashRgbBytes(const std::vector<std::uint8_t>& rgb)
{
    std::uint64_t hash = kHashStart;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        hash = HashRgb(hash, rgb[i], rgb[i + 1], rgb[i + 2]);
    return hash;
}

// The caller must check the result itself, since a timeout returns the last capture without a
// sign. That lets a failing test count the wrong pixels.
std::vector<std::uint8_t> WaitForPicture(Display* display, Window window, int width, int height,
                                         std::uint64_t hash, int timeoutMs)
{
    std::vector<std::uint8_t> rgb;
    WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        rgb = CaptureRgb(display, window, width, height);
        return HashRgbBytes(rgb) == hash;
    }, 20ms);
    return rgb;
}

int DifferingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Pictures of different sizes give -1, so a failed, empty capture does not pass for a match
    // with a real picture.
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
            ++n;
    return n;
}

std::vector<std::uint8_t> CoreFrameRgb(int width, int height, std::uint32_t seed, int frames)
{
    return PictureRgb(RenderCoreFrame(width, height, seed, frames));
}

// Works backwards from each device pixel to its source pixel by integer division: at scale 2,
// device columns 4 and 5 both read source column 2. `rgb` must therefore reach the device's size
// divided by the scale, rounded up, in both directions.
std::vector<std::uint8_t> ScaleRgb(const std::vector<std::uint8_t>& rgb, int width, int scale,
                                   int deviceWidth, int deviceHeight)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(deviceWidth) * deviceHeight * 3);
    for (int y = 0; y < deviceHeight; ++y)
        for (int x = 0; x < deviceWidth; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * (static_cast<std::size_t>(y) * deviceWidth + x) + c] =
                    rgb[3 * (static_cast<std::size_t>(y / scale) * width + x / scale) + c];
    return out;
}

std::vector<std::uint8_t> ScaledCoreFrameRgb(int deviceWidth, int deviceHeight, int scale,
                                             std::uint32_t seed, int frames)
{
    // Rounded up so that a partial block at the edge has a source pixel: 101 device pixels at
    // scale 2 need 51 columns, and device column 100 reads column 50, the last.
    const int width = (deviceWidth + scale - 1) / scale, height = (deviceHeight + scale - 1) / scale;
    return ScaleRgb(CoreFrameRgb(width, height, seed, frames), width, scale, deviceWidth, deviceHeight);
}

namespace {

struct Segment {
    long id;
    bool markedForRemoval;
};

// The segments of /proc/sysvipc/shm whose creator is `pid`.
std::vector<Segment> SegmentsOf(pid_t pid)
{
    const long kMarkedForRemoval = 01000;  // SHM_DEST in the mode bits
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the heading
    std::vector<Segment> segments;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key, shmid, size, cpid;
        std::string perms;
        // A line that does not parse is passed over like one of another creator.
        if (!(fields >> key >> shmid >> perms >> size >> cpid) || cpid != pid)
            continue;
        // The table prints the mode in octal: "1600" has the 01000 bit set and is marked, "600" is
        // not.
        const long mode = std::strtol(perms.c_str(), nullptr, 8);
        segments.push_back({shmid, (mode & kMarkedForRemoval) != 0});
    }
    return segments;
}

}  // namespace

int SegmentsCreatedBy(pid_t pid, bool unmarkedOnly)
{
    int count = 0;
    for (const Segment& segment : SegmentsOf(pid))
        count += !unmarkedOnly || !segment.markedForRemoval;
    return count;
}

std::vector<long> SegmentIdsCreatedBy(pid_t pid)
{
    std::vector<long> ids;
    for (const Segment& segment : SegmentsOf(pid))
        ids.push_back(segment.id);
    return ids;
}

void SleepMs(int ms)
{
    // nanosleep wants less than a whole second in the second field: 1500 ms becomes 1 s and
    // 500000000 ns.
    timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

std::string HexId(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// Success is judged by asking for the root's size afterwards, not by the RandR calls' own results.
bool ResizeScreen(Display* display, int width, int height)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr)
        return false;
    // A CRTC set to mode None with no outputs is switched off. An active one would have to fit
    // inside the new screen size.
    for (int i = 0; i < resources->ncrtc; ++i)
        XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, 0, 0, None,
                         RR_Rotate_0, nullptr, 0);
    XRRFreeScreenResources(resources);
    // 25.4 mm to the inch over 96 dots, kept in integers as 254 / 960: 640 pixels give 169 mm.
    const int mmWidth = width * 254 / 960;  // 96 dots per inch
    const int mmHeight = height * 254 / 960;
    XRRSetScreenSize(display, root, width, height, mmWidth, mmHeight);
    XSync(display, False);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    return attributes.width == width && attributes.height == height;
}

Child StartTovan(const std::string& display, const std::vector<std::string>& args,
                 std::map<std::string, std::string> setEnv)
{
    std::vector<std::string> all = {TOVAN_EXE};
    all.insert(all.end(), args.begin(), args.end());
    // emplace does not replace a key that is there, so a test's own DISPLAY or XSCREENSAVER_WINDOW
    // wins. The empty default makes Spawn unset the variable, so one inherited from the session
    // running the tests does not reach tovan.
    setEnv.emplace("DISPLAY", display);
    setEnv.emplace("XSCREENSAVER_WINDOW", "");
    return Spawn(all, setEnv);
}
