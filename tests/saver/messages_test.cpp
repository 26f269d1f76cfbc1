// The savers' one-line messages with a user's value in them: a line break or a terminal's escape
// in the value is shown escaped, so the message stays one line and nothing in it drives the
// terminal. (tovan-render's own are tested in tests/render; tovan-gnome-idle's line for a saver it
// cannot start, under mutter, in tests/idle.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

// A value as a fuzzer finds them: a line break, then a colour change.
const std::string kHostile = "x\n\x1b[31mRED";
const std::string kShown = "x\\n\\x1b[31mRED";

bool HasControl(const std::string& line)
{
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7f)
            return true;
    return false;
}

}  // namespace

TEST(SaverMessages, AValueWithControlCharactersIsShownEscapedOnOneLine)
{
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        int status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {TOVAN_EXE, {"-seed", kHostile}, {}, 2, "tovan: -seed needs a number from 0 to 4294967295, not '" + kShown + "'"},
        {TOVAN_EXE, {"-frames", kHostile}, {}, 2, "tovan: -frames needs"},
        {TOVAN_EXE, {"-delay", kHostile}, {}, 2, "tovan: -delay needs"},
        {TOVAN_EXE, {"-scale", kHostile}, {}, 2, "tovan: -scale needs"},
        {TOVAN_EXE, {"-window-id", kHostile}, {}, 2, "tovan: -window-id needs"},
        {TOVAN_EXE, {"-" + kHostile}, {}, 2, "tovan: unknown option '-" + kShown + "'"},
        {TOVAN_EXE, {kHostile}, {}, 2, "tovan: unexpected argument '" + kShown + "'"},
        {TOVAN_EXE, {"-display", kHostile}, {}, 1, "tovan: cannot open display '" + kShown + "'"},
        {TOVAN_EXE, {"-root"}, {{"XSCREENSAVER_WINDOW", kHostile}, {"DISPLAY", ":" + kHostile}}, 1, "tovan: "},
        {TOVAN_WAYLAND_EXE, {"-seed", kHostile}, {}, 2, "tovan-wayland: -seed needs"},
        {TOVAN_WAYLAND_EXE, {"-scale", kHostile}, {}, 2, "tovan-wayland: -scale needs"},
        {TOVAN_WAYLAND_EXE, {"--" + kHostile}, {}, 2, "tovan-wayland: unknown option '--" + kShown + "'"},
        {TOVAN_WAYLAND_EXE, {kHostile}, {}, 2, "tovan-wayland: unexpected argument '" + kShown + "'"},
        {TOVAN_WAYLAND_EXE, {}, {{"WAYLAND_DISPLAY", kHostile}, {"XDG_RUNTIME_DIR", "/nonexistent"}}, 1,
         "tovan-wayland: cannot connect to the compositor '" + kShown + "'"},
        {TOVAN_GNOME_IDLE_EXE, {"-" + kHostile}, {}, 2, "tovan-gnome-idle: unknown option '-" + kShown + "'"},
        {TOVAN_GNOME_IDLE_EXE, {"-timeout", "1", kHostile}, {}, 2,
         "tovan-gnome-idle: unexpected argument '" + kShown + "' (the saver's command line goes after '--')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ProgramRun run = RunProgram(c.program, c.arguments, Out::kPipe, c.environment);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err.rfind(c.line, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_FALSE(HasControl(run.err)) << run.err;
        EXPECT_EQ(run.err.find(kHostile), std::string::npos) << run.err;
    }
}
