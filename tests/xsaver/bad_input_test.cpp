// Bad arguments and environments: one clear line on stderr and status 2 for the command line, 1
// for a display or window that is not there. Never a crash.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool macros break it

#include <signal.h>
#include <sys/wait.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tovan_version.h"
#include "xsaver/x_test_support.h"

namespace {

const char kLiveDisplay[] = "<live>";  // stands for the test's Xvfb
const char kNoWindow[] = "<none>";      // stands for a window id the server does not know
// Replaced by the id of a real window of class InputOnly, which exists but cannot be drawn on.
const char kInputOnly[] = "<input-only>";

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // DISPLAY is the live one unless given here
    int status;
    // A part of the expected message, not the whole of it; mostly the offending value, so that the
    // user is told what to correct.
    const char* mentions;
};

TEST(BadInput, OneLineAndTheRightStatus)
{
    // Several values lie just outside a limit: 4294967296 is 2^32, one more than a 32-bit seed can
    // hold, and the scales 0 and 9 lie on either side of 1 to 8. A row may hold the markers above
    // in its arguments or its environment, since the ids they stand for are not known until the
    // server runs.
    const BadCase cases[] = {
        {"unknown option", {"-fullscreen"}, {}, 2, "unknown option '-fullscreen'"},
        {"unknown option, two dashes", {"--speed", "3"}, {}, 2, "--speed"},
        {"stray argument", {"-root", "extra"}, {}, 2, "'extra'"},
        {"three dashes", {"---root"}, {}, 2, "---root"},
        {"missing value", {"-delay"}, {}, 2, "-delay needs a value"},
        {"delay not a number", {"-delay", "fast"}, {}, 2, "'fast'"},
        {"delay negative", {"-delay", "-1"}, {}, 2, "'-1'"},
        {"delay too long", {"-delay", "99999999999999999999999"}, {}, 2, "99999999999999999999999"},
        {"seed too big", {"-seed", "4294967296"}, {}, 2, "'4294967296'"},
        {"frames not a number", {"--frames", "1e3"}, {}, 2, "'1e3'"},
        {"scale 0", {"-scale", "0"}, {}, 2, "-scale needs a whole number from 1 to 8 or auto, not '0'"},
        {"scale 9", {"-scale", "9"}, {}, 2, "-scale needs a whole number from 1 to 8 or auto, not '9'"},
        {"scale not a number", {"-scale", "abc"}, {}, 2, "-scale needs a whole number from 1 to 8 or auto, not 'abc'"},
        {"scale not whole", {"--scale", "1.5"}, {}, 2, "-scale needs a whole number from 1 to 8 or auto, not '1.5'"},
        {"window id not a number", {"-window-id", "0xWINDOW"}, {}, 2, "'0xWINDOW'"},
        {"window id empty", {"-window-id", ""}, {}, 2, "''"},
        {"-root with -window-id naming no window", {"-root", "-window-id", kNoWindow}, {}, 1,
         "does not exist"},
        {"window id naming no window", {"-window-id", kNoWindow}, {}, 1, "does not exist"},
        {"window id 0", {"-window-id", "0"}, {}, 1, "does not exist"},
        {"input-only window", {"-window-id", kInputOnly}, {}, 1, "input-only"},
        {"XSCREENSAVER_WINDOW naming no window", {"-root"}, {{"XSCREENSAVER_WINDOW", kNoWindow}}, 1,
         "does not exist"},
        {"XSCREENSAVER_WINDOW not an id", {}, {{"XSCREENSAVER_WINDOW", "screen"}}, 1,
         "XSCREENSAVER_WINDOW"},
        {"DISPLAY unset", {"-root"}, {{"DISPLAY", ""}}, 1, "DISPLAY is not set"},
        {"DISPLAY unreachable", {"-root"}, {{"DISPLAY", ":7999"}}, 1, "cannot open display ':7999'"},
        {"DISPLAY nonsense", {"-window"}, {{"DISPLAY", "not a display"}}, 1,
         "cannot open display"},
        {"-display unreachable", {"-display", ":7998", "-root"}, {}, 1, "cannot open display ':7998'"},
    };
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.Ok());
    Display* display = XOpenDisplay(xvfb.Name().c_str());
    ASSERT_NE(display, nullptr);
    // An id of the test's own id range that it never created: no window of that id exists.
    const std::string noWindow = HexId(XAllocID(display) + 64);
    XSetWindowAttributes attributes = {};
    // An InputOnly window must have border width 0 and depth 0, or the server answers BadMatch.
    // The value mask is 0 too, so the attributes are not read.
    const Window inputOnly = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0,
                                           InputOnly, CopyFromParent, 0, &attributes);
    // Xlib buffers requests. Without this round trip tovan, on a connection of its own, could look
    // for the window before the server has made it, and the input-only case would see "does not
    // exist" instead.
    XSync(display, False);
    // Takes a std::string, so the markers are compared by their text and not by their address;
    // other text passes through unchanged.
    auto fill = [&](const std::string& s) {
        if (s == kNoWindow)
            return noWindow;
        if (s == kInputOnly)
            return HexId(inputOnly);
        return s;
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(fill(a));
        std::map<std::string, std::string> env;
        for (const auto& [name, value] : c.env)
            env[name] = fill(value);
        // A row that sets no DISPLAY gets the live server. So in the "-display unreachable" row
        // the environment names a good display, and the error about ':7998' shows that the option
        // wins over it.
        Child child = StartTovan(env.count("DISPLAY") ? env["DISPLAY"] : xvfb.Name(), args, env);
        // These two are assertions because the exit status below means something only for a
        // process that has ended, and ended by itself. A failure here leaves the remaining rows
        // untried.
        ASSERT_TRUE(WaitExit(child, 20000)) << "still running";
        ASSERT_TRUE(WIFEXITED(child.status)) << "killed by signal " << WTERMSIG(child.status);
        EXPECT_EQ(WEXITSTATUS(child.status), c.status);
        const std::string error = ReadStderr(child);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The prefix is 7 characters long. This check also matters for an empty stderr: there the
        // newline search gives npos, which equals size() - 1 for size 0, so the one-line check
        // alone would pass.
        EXPECT_EQ(error.compare(0, 7, "tovan: "), 0) << error;
        // One line: a single newline, at the end.
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    }
    // Closed after the last row, because the server destroys the input-only window along with the
    // connection that made it.
    XCloseDisplay(display);
}

// What tovan writes on stdout with these arguments, and its exit status.
std::string StdoutOf(const std::string& args, int& status)
{
    // The shell splits the arguments, so "-root --version" reaches tovan as two. Standard error is
    // dropped to keep it out of the test's output.
    const std::string command = std::string(TOVAN_EXE) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe == nullptr) {
        status = -1;
        return text;
    }
    char buffer[4096];
    // Reads to the end of the output before pclose; closing the pipe early could end the writer
    // with SIGPIPE and spoil the status.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int raw = pclose(pipe);
    // pclose gives a wait status, not an exit code: exit code 2 arrives as 512 on Linux, so it has
    // to be unpacked.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return text;
}

// Runs the program in two ways, because each shows one stream: StartTovan for standard error,
// which must stay empty, and StdoutOf for the text itself.
TEST(BadInput, HelpAndVersionAreNoError)
{
    for (const char* option : {"-help", "--help", "-version", "--version"}) {
        SCOPED_TRACE(option);
        // No display is needed for either.
        Child child = StartTovan(":7997", {option});
        ASSERT_TRUE(WaitExit(child, 10000));
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        EXPECT_EQ(ReadStderr(child), "");
    }
    // The last entry checks that --version still takes effect after another option.
    for (const char* version : {"-version", "--version", "-root --version"}) {
        SCOPED_TRACE(version);
        int status = 0;
        EXPECT_EQ(StdoutOf(version, status), "tovan " TOVAN_VERSION "\n");
        EXPECT_EQ(status, 0);
    }
    int status = 0;
    // Looks for one option's name, so the wording of the help can change without breaking the
    // test.
    const std::string help = StdoutOf("-help", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("-version"), std::string::npos) << help;
}

}  // namespace
