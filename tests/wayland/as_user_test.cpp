// The command line that runs a test's program as the compositor's user: its variables set and
// unset as asked, whatever their order.
#include <gtest/gtest.h>
#include <unistd.h>

#include "saver/program_run.h"
#include "wayland/sway_session.h"

TEST(AsUser, SetsAndUnsetsTheVariablesAsAskedInAnyOrder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs the program as nobody, which needs root";
    // A variable to unset sorts before and after one to set, and the caller's own value of it is
    // there to be taken away.
    const std::vector<std::string> command =
        AsUser("/tmp", "/tmp", {{"A_UNSET", ""}, {"B_SET", "1"}, {"C_UNSET", ""}},
               {"/bin/sh", "-c",
                "test -z \"${A_UNSET+x}\" && test -z \"${C_UNSET+x}\" && test \"$B_SET\" = 1 && "
                "test \"$HOME\" = /tmp && test \"$XDG_RUNTIME_DIR\" = /tmp && test \"$(id -u)\" = 65534"});
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const ProgramRun run =
        RunProgram(command[0].c_str(), arguments, Out::kPipe, {{"A_UNSET", "x"}, {"C_UNSET", "y"}});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
}
