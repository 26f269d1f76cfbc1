/*
 * Keeps the first protocol error in a global slot that a trap clears at its start and reads at its
 * end. There is only one slot, so traps must not nest: an inner one would wipe the outer one's
 * error.
 */
#include "xsaver/x_errors.h"

#include <unistd.h>

#include <cstdio>

namespace {

int g_firstError = 0;
XErrorEvent g_firstEvent = {};

int RecordError(Display*, XErrorEvent* event)
{
    if (g_firstError == 0) {
        g_firstError = event->error_code;
        g_firstEvent = *event;
    }
    return 0;
}

int LostConnection(Display*)
{
    std::fputs("tovan: lost the connection to the X server\n", stderr);
    std::fflush(stderr);
    // Xlib may not be reentered from here; the shared memory is already marked for removal.
    _exit(1);
}

}  // namespace

void InstallXErrorHandlers()
{
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(LostConnection);
}

void BeginXErrorTrap(Display* display)
{
    // Errors of earlier requests must arrive before the reset, or this trap would catch them.
    XSync(display, False);
    g_firstError = 0;
}

int EndXErrorTrap(Display* display)
{
    XSync(display, False);
    const int code = g_firstError;
    g_firstError = 0;
    return code;
}

int TakeXError()
{
    const int code = g_firstError;
    g_firstError = 0;
    return code;
}

// The stored event outlives the reset of the code, so this still works after EndXErrorTrap or
// TakeXError.
void DescribeXError(Display* display, char* text, int size)
{
    char name[128] = "";
    XGetErrorText(display, g_firstEvent.error_code, name, sizeof name);
    std::snprintf(text, static_cast<std::size_t>(size), "%s (request %d.%d)", name,
                  g_firstEvent.request_code, g_firstEvent.minor_code);
}
