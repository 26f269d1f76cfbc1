// Input on sway's headless backend: full screen, a key, a button or a clear movement on both axes
// ends the saver with status 0 and a movement on one axis does not; in -window mode only q, Q,
// Escape or closing end it.
#include <signal.h>

#include "wayland/sway_test.h"

namespace {

TEST(WaylandInput, EndsTheSaverAsItsRuleSays)
{
    SKIP_WITHOUT("sway", "wtype");
    struct Case {
        const char* name;
        bool window;
        std::vector<std::vector<std::string>> actions;  // commands run as the session's user
        bool ends;
    };
    const std::vector<std::string> down = {"swaymsg", "-q", "seat seat0 cursor move 0 5"};
    const std::vector<std::string> diagonal = {"swaymsg", "-q", "seat seat0 cursor move 5 5"};
    const std::vector<std::string> press = {"swaymsg", "-q", "seat seat0 cursor press button1"};
    const std::vector<std::string> release = {"swaymsg", "-q", "seat seat0 cursor release button1"};
    // A motion of nothing before a click: the compositor gives the pointer's focus to the surface
    // under it at a motion, and a surface just mapped may not have it yet on a loaded machine.
    const std::vector<std::string> stay = {"swaymsg", "-q", "seat seat0 cursor move 0 0"};
    auto times = [](const std::vector<std::string>& action, int n) {
        return std::vector<std::vector<std::string>>(static_cast<std::size_t>(n), action);
    };
    const Case cases[] = {
        {"a key", false, {{"wtype", "a"}}, true},
        {"a button", false, {stay, press, release}, true},
        {"moves on both axes", false, times(diagonal, 10), true},
        {"moves on one axis", false, times(down, 12), false},
        {"a few moves on both axes", false, times(diagonal, 4), false},
        {"q in a window", true, {{"wtype", "q"}}, true},
        {"Q in a window", true, {{"wtype", "Q"}}, true},
        {"Escape in a window", true, {{"wtype", "-k", "Escape"}}, true},
        {"another key in a window", true, {{"wtype", "a"}}, false},
        {"a click in a window", true, {stay, press, release}, false},
        {"moves in a window", true, times(diagonal, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
        ASSERT_TRUE(sway.AddInputDevices()) << "no input devices for the seat";
        ASSERT_TRUE(sway.Swaymsg({"seat seat0 cursor set 320 240"}));
        std::vector<std::string> args = {"-seed", "1"};
        if (c.window)
            args.push_back("-window");
        Child saver = StartSaver(sway, args);
        ASSERT_TRUE(sway.WaitForTovan(10000)) << "no tovan surface: " << ReadStderr(saver);
        for (const std::vector<std::string>& action : c.actions)
            ASSERT_EQ(sway.Run(action), 0) << action[0];
        if (c.ends) {
            EXPECT_EQ(ExitStatus(saver, 10000), 0) << ReadStderr(saver);
        } else {
            EXPECT_FALSE(WaitExit(saver, 1000)) << "ended: " << ReadStderr(saver);
            EXPECT_TRUE(StopChild(saver, SIGTERM, 5000));
            EXPECT_EQ(ExitStatus(saver, 0), 0);
        }
        StopChild(saver, SIGKILL, 1000);
    }
}

TEST(WaylandInput, ClosingTheWindowEndsIt)
{
    SKIP_WITHOUT("sway");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
    Child saver = StartSaver(sway, {"-window"});
    ASSERT_TRUE(sway.WaitForTovan(10000)) << ReadStderr(saver);
    ASSERT_TRUE(sway.Swaymsg({"[app_id=tovan] kill"}));
    EXPECT_EQ(ExitStatus(saver, 10000), 0) << ReadStderr(saver);
    StopChild(saver, SIGKILL, 1000);
}

}  // namespace
