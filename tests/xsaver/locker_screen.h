#pragma once
// What a test under a real screen locker starts with: an Xvfb of its own at 640x480, 24 bits,
// with a black root window (-br), a connection to it, and a scratch folder the locker's user may
// use. The connection is closed, the folder removed and the server ended when the object goes.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <X11/Xlib.h>

#include <memory>

#include "xsaver/locker_support.h"
#include "xsaver/x_test_support.h"

struct LockerScreen {
    LockerScreen() = default;
    LockerScreen(const LockerScreen&) = delete;
    LockerScreen& operator=(const LockerScreen&) = delete;
    ~LockerScreen()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // Starts the server and connects; a fatal failure where the server, the connection or the
    // folder cannot be had (call it in ASSERT_NO_FATAL_FAILURE).
    void Start()
    {
        xvfb = std::make_unique<XvfbServer>("640x480x24", std::vector<std::string>{"-br"});
        ASSERT_TRUE(xvfb->Ok());
        display = XOpenDisplay(xvfb->Name().c_str());
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        ASSERT_FALSE(scratch.Dir().empty());
    }

    std::unique_ptr<XvfbServer> xvfb;
    Display* display = nullptr;
    Window root = 0;
    ScratchFolder scratch;
};
