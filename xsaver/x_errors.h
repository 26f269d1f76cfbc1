#pragma once
// X protocol errors never end the program from inside Xlib: they are recorded, and the code that
// made the request decides. The default handler would print several lines and exit with status 1
// at some later request, far from the cause.
#include <X11/Xlib.h>

// Installs the handlers once, before the first request. A lost connection prints one line and
// ends the program with status 1.
void InstallXErrorHandlers();

// Forgets any recorded error; the requests that follow run under the trap.
void BeginXErrorTrap(Display* display);
// Waits until the server has answered every request so far and returns the first error code
// recorded since BeginXErrorTrap (0: none).
int EndXErrorTrap(Display* display);

// The first error recorded since the last trap or take, and forgets it (0: none).
int TakeXError();

// Names the error last recorded, with its request, for a message.
void DescribeXError(Display* display, char* text, int size);
