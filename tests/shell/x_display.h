#pragma once
// The X server under Wine, driven from a Windows test: Linux commands (xrandr, import) started
// through Wine, the monitor layout, and shots of the whole X screen.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Runs a command line of /bin/sh on the Linux side, in this test's DISPLAY, and waits for its end.
// Returns its exit status, or -1 when it did not end in time. Wine hands out no handle to a Linux
// process, so the command's status comes back through a file of X_WORK_FOLDER. The command must
// hold no double quote and no backslash.
int RunLinuxCommand(const std::string& command, DWORD timeoutMs = 20000);

// One layout of the monitors: DUMMY1's mode and place (the primary DUMMY0 is always 800x600),
// and the virtual screen and monitor count Wine then reports.
struct MonitorLayout {
    const char* name;
    const char* mode;       // "640x480", or null for DUMMY1 off
    const char* placement;  // xrandr's "--left-of DUMMY0", "--above DUMMY0", ...
    RECT virtualScreen;
    int monitors;
};

// Applies the layout and waits until Wine reports it; false if it never did.
bool ApplyLayout(const MonitorLayout& layout);

// True when the X server's own pointer is at (x, y) of the X screen (xdotool), where Wine's cursor
// at the same place may not be: Wine keeps a cursor of its own and learns of X's late.
bool XPointerIs(int x, int y);

// A shot of the whole X screen (import -window root): its size and the pixels, top row first,
// red, green, blue. False when no shot could be taken or read.
struct XScreenShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
bool ShootXScreen(XScreenShot* shot);
// The fingerprint of tests/frame_hash.h over the shot.
std::uint64_t HashShot(const XScreenShot& shot);
