// SIGTERM, SIGINT and SIGHUP end tovan at once with status 0, and no shared-memory segment of it
// is left, whenever the signal comes, even while it waits inside Xlib for a server that does not
// answer; even SIGKILL in the middle of a frame leaves none. SIGUSR1 starts the run again in the
// same process, window and segment.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "wait_until.h"
#include "xsaver/x_test_support.h"

namespace {

// Waits until the X server has let go of the dead client's segment too.
bool SegmentsGone(pid_t pid)
{
    return WaitUntil(5s, [&] { return SegmentsCreatedBy(pid) == 0; }, 10ms);
}

// Whether the process is blocked for good on its connection: in poll() with no timeout (as Xlib
// and XCB wait for a reply), or in a read of the socket. Its own waits between frames have one.
bool WaitsWithoutTimeout(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    if (!(in >> number >> fds >> count >> timeout))
        return false;
    const long kRead = 0, kPoll = 7, kRecvfrom = 45, kRecvmsg = 47;  // x86_64
    return (number == kPoll && (timeout == "0xffffffff" || timeout == "0xffffffffffffffff")) ||
           number == kRead || number == kRecvfrom || number == kRecvmsg;
}

// Whether a signal sent to the process is pending: held back (blocked) or not yet delivered.
bool SignalPending(pid_t pid, int signal)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ull << (signal - 1);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            std::istringstream mask(line.substr(7));
            unsigned long long pending = 0;
            mask >> std::hex >> pending;
            if (pending & bit)
                return true;
        }
    return false;
}

bool HasLitPixel(const std::vector<std::uint8_t>& rgb)
{
    for (std::uint8_t v : rgb)
        if (v != 0)
            return true;
    return false;
}

class Signals : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb_.Ok());
        display_ = XOpenDisplay(xvfb_.Name().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    // A running tovan that has made its segment (and marked it for removal) and, with a `width`,
    // shown spirals through it.
    Child StartDrawing(Window window, int width, int height, const char* delay)
    {
        Child child = StartTovan(xvfb_.Name(), {"-window-id", HexId(window), "-delay", delay});
        WaitUntil(30s, [&] {
            return SegmentsCreatedBy(child.pid) == 1 && SegmentsCreatedBy(child.pid, true) == 0 &&
                   (width == 0 || HasLitPixel(CaptureRgb(display_, window, width, height)));
        }, 10ms);
        return child;
    }

    XvfbServer xvfb_{"1920x1080x24"};
    Display* display_ = nullptr;
};

TEST_F(Signals, StopSignalsEndItWithStatusZeroAndNoSegmentLeft)
{
    const Window window = MakeTestWindow(display_, 320, 240);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Child child = StartDrawing(window, 320, 240, "50000");
        ASSERT_EQ(SegmentsCreatedBy(child.pid), 1) << "it never drew: " << ReadStderr(child);
        kill(child.pid, signal);
        // Promptly: at once, not after some frame or timeout of its own.
        ASSERT_TRUE(WaitExit(child, 3000)) << "still running";
        ASSERT_TRUE(WIFEXITED(child.status)) << "killed by " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        EXPECT_EQ(ReadStderr(child), "");
        EXPECT_TRUE(SegmentsGone(child.pid));
    }
}

TEST_F(Signals, StopSignalsEndItWhileItWaitsForAStoppedServer)
{
    const Window window = MakeTestWindow(display_, 320, 240);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Child child = StartDrawing(window, 320, 240, "5000");
        ASSERT_EQ(SegmentsCreatedBy(child.pid), 1) << "it never drew: " << ReadStderr(child);
        // Frozen, the server answers nothing: within a frame or two tovan waits inside Xlib for
        // the reply that ends its frame.
        ASSERT_EQ(kill(xvfb_.Pid(), SIGSTOP), 0);
        const bool waits = WaitUntil(5s, [&] { return WaitsWithoutTimeout(child.pid); }, 10ms);
        kill(child.pid, signal);
        const bool ended = WaitExit(child, 3000);
        kill(xvfb_.Pid(), SIGCONT);
        if (!ended)
            StopChild(child, SIGKILL, 5000);
        EXPECT_TRUE(waits) << "it never came to wait on the stopped server";
        ASSERT_TRUE(ended) << "still running";
        ASSERT_TRUE(WIFEXITED(child.status)) << "killed by " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        EXPECT_EQ(ReadStderr(child), "");
        EXPECT_TRUE(SegmentsGone(child.pid));
    }
}

// Captures the window until it shows one of frames `from` to `to` (hashes of frames 0 to N);
// returns that frame, or -1 when none came within `timeoutMs`. A capture that falls between two
// puts of one tick matches no frame and is simply taken again.
int WaitForFrameAmong(Display* display, Window window, int width, int height,
                      const std::vector<std::uint64_t>& frameHashes, int from, int to,
                      int timeoutMs)
{
    int found = -1;
    WaitUntil(std::chrono::milliseconds(timeoutMs), [&] {
        const std::uint64_t hash = HashRgbBytes(CaptureRgb(display, window, width, height));
        for (int frame = from; frame <= to && found < 0; ++frame)
            if (frameHashes[static_cast<std::size_t>(frame)] == hash)
                found = frame;
        return found >= 0;
    }, 10ms);
    return found;
}

// SIGUSR1, as xsecurelock sends it when its prompt closes, starts the run again from its
// beginning (with -seed, the same frames again; -frames counts anew) in the same process, window
// and shared segment: while the run holds its last frame with no timer to wake it, in the middle
// of the run (three at once), and while the run waits inside Xlib for a stopped server.
TEST_F(Signals, ResetSignalStartsTheRunAgainInTheSameProcessAndSegment)
{
    const int kWidth = 320, kHeight = 240, kFrames = 30;
    std::vector<std::uint64_t> frameHashes;
    for (int frame = 0; frame <= kFrames; ++frame)
        frameHashes.push_back(HashRgbBytes(CoreFrameRgb(kWidth, kHeight, 8, frame)));
    struct Case {
        const char* name;
        int firstFrame;  // the signal comes once one of the frames from here to the last is shown
        int signals;
        bool serverStopped;
    };
    for (const Case c : {Case{"holding the last frame", kFrames, 1, false},
                         Case{"mid-run", kFrames / 2, 3, false},
                         Case{"waiting for a stopped server", kFrames / 2, 1, true}}) {
        SCOPED_TRACE(c.name);
        // A window of its own, which holds no picture of the run before.
        const Window window = MakeTestWindow(display_, kWidth, kHeight);
        Child child = StartTovan(xvfb_.Name(), {"-window-id", HexId(window), "-seed", "8", "-frames",
                                                std::to_string(kFrames), "-delay", "100000"});
        const auto frameAmong = [&](int from, int to) {
            return WaitForFrameAmong(display_, window, kWidth, kHeight, frameHashes, from, to,
                                     15000);
        };
        const int shown = frameAmong(c.firstFrame, kFrames);
        ASSERT_GE(shown, c.firstFrame) << "the run never got there: " << ReadStderr(child);
        const std::vector<long> segments = SegmentIdsCreatedBy(child.pid);
        ASSERT_EQ(segments.size(), 1u);
        if (c.serverStopped) {
            ASSERT_EQ(kill(xvfb_.Pid(), SIGSTOP), 0);
            EXPECT_TRUE(WaitUntil(5s, [&] { return WaitsWithoutTimeout(child.pid); }, 10ms))
                << "it never came to wait on the stopped server";
        }
        for (int i = 0; i < c.signals; ++i)
            kill(child.pid, SIGUSR1);
        if (c.serverStopped) {
            // It came while the run waits inside Xlib, which holds it back until the wait is over.
            EXPECT_TRUE(WaitUntil(5s, [&] { return SignalPending(child.pid, SIGUSR1); }, 10ms));
            EXPECT_TRUE(WaitsWithoutTimeout(child.pid));
            kill(xvfb_.Pid(), SIGCONT);
        }
        // A frame before the one shown when the signal came: the run began again.
        ASSERT_GE(frameAmong(0, shown - 1), 0) << "no earlier frame came after the signal";
        EXPECT_EQ(frameAmong(kFrames, kFrames), kFrames)
            << "the new run did not end at the last frame";
        ASSERT_FALSE(WaitExit(child, 0)) << "it ended: status " << child.status << ", "
                                         << ReadStderr(child);
        EXPECT_EQ(SegmentIdsCreatedBy(child.pid), segments);
        ASSERT_TRUE(StopChild(child, SIGTERM, 3000));
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        EXPECT_EQ(ReadStderr(child), "");
    }
}

// A listening socket where Xlib looks for display :N (the abstract name it tries first), on the
// first N from 3000 that no server uses. It accepts connections and never answers.
class SilentServer {
public:
    SilentServer()
    {
        for (int n = 3000; n < 3200 && number_ < 0; ++n) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            std::memcpy(address.sun_path + 1, name.c_str(), name.size());  // abstract: leading NUL
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0) {
                listen_ = fd;
                number_ = n;
            } else {
                close(fd);
            }
        }
    }
    ~SilentServer()
    {
        if (client_ >= 0)
            close(client_);
        if (listen_ >= 0)
            close(listen_);
    }
    bool Ok() const { return number_ >= 0; }
    std::string Name() const { return ":" + std::to_string(number_); }
    // Waits up to `timeoutMs` for a client and takes its connection (and reads nothing from it).
    bool Accept(int timeoutMs)
    {
        pollfd pfd = {listen_, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) != 1)
            return false;
        client_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }

private:
    int listen_ = -1;
    int client_ = -1;
    int number_ = -1;
};

TEST(StopSignal, EndsItWhileItWaitsForAServerThatAcceptsAndNeverAnswers)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        SilentServer server;
        ASSERT_TRUE(server.Ok()) << "no free display number for the socket";
        Child child = StartTovan(server.Name(), {"-root"});
        ASSERT_TRUE(server.Accept(10000)) << "tovan never connected: " << ReadStderr(child);
        // Now it waits inside XOpenDisplay for the server's greeting.
        EXPECT_TRUE(WaitUntil(5s, [&] { return WaitsWithoutTimeout(child.pid); }, 10ms))
            << "it does not wait for the greeting";
        ASSERT_FALSE(WaitExit(child, 0)) << "it gave up by itself: " << ReadStderr(child);
        kill(child.pid, signal);
        const bool ended = WaitExit(child, 3000);
        if (!ended)
            StopChild(child, SIGKILL, 5000);
        ASSERT_TRUE(ended) << "still running";
        ASSERT_TRUE(WIFEXITED(child.status)) << "killed by " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        EXPECT_EQ(ReadStderr(child), "");
    }
}

TEST_F(Signals, KilledMidFrameItLeavesNoSegment)
{
    // Full HD with no pause between frames: it is nearly always inside one when the signal comes.
    const Window window = MakeTestWindow(display_, 1920, 1080);
    struct Case {
        int signal;
        int afterMs;
    };
    for (const Case c : {Case{SIGTERM, 0}, Case{SIGTERM, 37}, Case{SIGTERM, 111}, Case{SIGKILL, 0},
                         Case{SIGKILL, 23}, Case{SIGKILL, 71}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + std::to_string(c.afterMs) + " ms");
        Child child = StartDrawing(window, 0, 0, "0");
        ASSERT_EQ(SegmentsCreatedBy(child.pid), 1) << "it never drew: " << ReadStderr(child);
        SleepMs(c.afterMs);
        kill(child.pid, c.signal);
        ASSERT_TRUE(WaitExit(child, 5000)) << "still running";
        if (c.signal == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        }
        EXPECT_TRUE(SegmentsGone(child.pid)) << "a segment outlived it";
    }
}

}  // namespace
