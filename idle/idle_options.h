#pragma once
// The command line of tovan-gnome-idle: how long the session must be idle, and the saver to start
// then (by default the tovan-wayland installed beside it).
#include <string>
#include <vector>

struct IdleOptions {
    unsigned timeoutSeconds = 300;
    std::vector<std::string> saver;  // the program and its arguments, after "--"
    bool help = false;
    bool version = false;
};

// Returns true with the options filled, or false with one line naming the problem in `error`.
// Every option takes one or two leading dashes; "--" ends them, and what follows is the saver's
// command line.
bool ParseIdleOptions(int argc, const char* const* argv, const std::string& defaultSaver,
                      IdleOptions& options, std::string& error);

extern const char* const kIdleUsage;
