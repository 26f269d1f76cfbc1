// One full-screen saver per display on sway: a second copy ends at once with status 0 and shows
// nothing, a window is not held back, and a copy that was killed leaves nothing behind.
#include <signal.h>

#include <fstream>
#include <sstream>

#include "wait_until.h"
#include "wayland/sway_test.h"

namespace {

// The surfaces of app_id tovan that sway's tree holds.
int TovanViews(SwaySession& sway)
{
    const std::string tree = sway.File("out") + "/copies-tree.json";
    Child child = sway.Start({"sh", "-c", "swaymsg -t get_tree > " + tree});
    WaitExit(child, 5000);
    close(child.stderrFd);
    std::ifstream in(tree);
    std::ostringstream text;
    text << in.rdbuf();
    int n = 0;
    const std::string all = text.str(), what = "\"app_id\": \"tovan\"";
    for (std::size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
        ++n;
    return n;
}

TEST(WaylandCopies, OneFullScreenSaverPerDisplay)
{
    SKIP_WITHOUT("sway");
    START_SWAY(sway, "output HEADLESS-1 resolution 640x480 position 0 0");
    Child first = StartSaver(sway, {"-seed", "1"});
    ASSERT_TRUE(sway.WaitForTovan(10000)) << ReadStderr(first);
    for (int i = 0; i < 3; ++i) {
        Child again = StartSaver(sway, {"-seed", "2"});
        EXPECT_EQ(ExitStatus(again, 5000), 0) << "a second copy did not end at once";
        EXPECT_EQ(ReadStderr(again), "");
        StopChild(again, SIGKILL, 1000);
    }
    EXPECT_EQ(TovanViews(sway), 1);
    EXPECT_FALSE(WaitExit(first, 0)) << "the first copy ended";

    // A window is not held back, and holds nothing back.
    Child window = StartSaver(sway, {"-window", "-seed", "3"});
    WaitUntil(10s, [&] { return TovanViews(sway) >= 2; }, 100ms);
    EXPECT_EQ(TovanViews(sway), 2);
    EXPECT_FALSE(WaitExit(window, 0)) << ReadStderr(window);
    StopChild(window, SIGTERM, 5000);

    // The first killed outright: the next copy takes over.
    kill(first.pid, SIGKILL);
    EXPECT_TRUE(WaitExit(first, 5000));
    EXPECT_TRUE(WaitUntil(5s, [&] { return TovanViews(sway) == 0; }, 100ms)) << "its view stayed";
    Child next = StartSaver(sway, {"-seed", "4"});
    // Shown (the first's view went with it), and running.
    EXPECT_TRUE(sway.WaitForTovan(10000)) << "held back by a dead copy: " << ReadStderr(next);
    EXPECT_FALSE(WaitExit(next, 0)) << ReadStderr(next);
    EXPECT_TRUE(StopChild(next, SIGTERM, 5000));
    EXPECT_EQ(ExitStatus(next, 0), 0);
}

}  // namespace
