// tovan: the spiral animation as an XScreenSaver program ("hack"), or in a window of its own.
#include <errno.h>
#include <poll.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "saver/standard_output.h"
#include "tovan_version.h"
#include "saver/connection_wait.h"
#include "saver/frame_clock.h"
#include "xsaver/options.h"
#include "xsaver/saver.h"
#include "saver/stop_signals.h"
#include "xsaver/x_errors.h"

namespace {

// Sleeps until the deadline, an X event or a SIGUSR1, whichever comes first; with no deadline
// (the animation rests, or holds its last frame) until an event or the signal; with xFd -1 until
// the deadline or the signal alone. True when the connection has something to read.
bool WaitForWork(int xFd, bool haveDeadline, std::int64_t deadline)
{
    const int revents = WaitForConnection(xFd, POLLIN, haveDeadline, deadline);
    return revents > 0 && (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// An error from a request the loop made. The window disappearing under us is the owner ending
// the show, not a failure.
bool WindowGone(int code)
{
    return code == BadWindow || code == BadDrawable;
}

int RunSaver(Saver& saver, const SaverOptions& options)
{
    const std::int64_t period = static_cast<std::int64_t>(options.delayUsecs) * 1000;
    const int xFd = ConnectionNumber(saver.display);
    // While it animates at a tick of at most a tenth of a second, the loop sleeps on the timer
    // alone and reads what came in at the tick: the completion of the last puts, sent a
    // millisecond after them, would otherwise wake it a second time each tick, and no event
    // needs an answer sooner than the next tick.
    const std::int64_t kTimerOnlyPeriod = 100 * 1000000;
    std::int64_t deadline = MonotonicNanos() + period;
    for (;;) {
        const bool timerOnly = SaverAnimates(saver) && period <= kTimerOnlyPeriod;
        // What came in during the last frame (Xlib may hold events it read while waiting for a
        // reply: the connection's fd would not show them).
        bool readable = false;
        if (XEventsQueued(saver.display, QueuedAfterFlush) == 0)
            readable = WaitForWork(timerOnly ? -1 : xFd, SaverAnimates(saver), deadline);
        // The connection again only when the wait saw something on it or did not look: a wait on
        // the connection that ended at the deadline costs no reads.
        for (int queued = XEventsQueued(saver.display, readable || timerOnly ? QueuedAfterReading : QueuedAlready);
             queued > 0; queued = XEventsQueued(saver.display, QueuedAlready)) {
            XEvent event;
            XNextEvent(saver.display, &event);
            if (!HandleSaverEvent(saver, event))
                return saver.exitStatus;
        }
        if (TakeResetRequest() && !ResetSaver(saver, options))
            return saver.exitStatus;
        if (SaverAnimates(saver)) {
            const std::int64_t now = MonotonicNanos();
            if (now >= deadline) {
                DrawSaver(saver);
                deadline = NextDeadline(deadline, period, now);
            }
        }
        if (const int code = TakeXError()) {
            if (WindowGone(code))
                return 0;
            char text[200];
            DescribeXError(saver.display, text, sizeof text);
            std::fprintf(stderr, "tovan: the X server refused a request: %s\n", text);
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    SaverOptions options;
    std::string error;
    if (!ParseSaverOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "tovan: %s (see tovan -help)\n", error.c_str());
        return 2;
    }
    if (options.help)
        return PrintToStandardOutput("tovan", kSaverUsage);
    if (options.version)
        return PrintToStandardOutput("tovan", "tovan " TOVAN_VERSION "\n");
    InstallStopSignals();
    Saver saver;
    int status = InitSaver(options, std::getenv("XSCREENSAVER_WINDOW"), saver);
    if (status == 0)
        status = RunSaver(saver, options);
    FreeSaver(saver);
    return status;
}
