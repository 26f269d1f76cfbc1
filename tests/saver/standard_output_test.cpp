// What the Linux programs print on standard output (help, version): a reader that went away, a
// full disk or a closed standard output is one line and status 1 in each, never a silent end by
// SIGPIPE (status 141 in a shell) or a silent success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace {

struct Program {
    const char* path;
    const char* name;
    std::vector<const char*> arguments;  // help and version, as the program spells them
};

const Program kPrograms[] = {
    {TOVAN_EXE, "tovan", {"-help", "-version"}},
    {TOVAN_WAYLAND_EXE, "tovan-wayland", {"-help", "-version"}},
    {TOVAN_RENDER_EXE, "tovan-render", {"--help", "--version"}},
    {TOVAN_ADD_TO_XSCREENSAVER_EXE, "tovan-add-to-xscreensaver", {"--help", "--version"}},
    {TOVAN_GNOME_IDLE_EXE, "tovan-gnome-idle", {"-help", "--version"}},
};

}  // namespace

TEST(StandardOutput, AFailedWriteIsOneLineAndStatusOneInEveryProgram)
{
    struct Case { Out out; const char* reason; };
    const Case cases[] = {
        {Out::kPipeWithoutReader, "Broken pipe"},
        {Out::kClosed, "Bad file descriptor"},
        {Out::kFull, "No space left on device"},
    };
    for (const Program& program : kPrograms)
        for (const char* argument : program.arguments)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(program.name) + " " + argument + ": " + c.reason);
                const ProgramRun run = RunProgram(program.path, {argument}, c.out);
                EXPECT_TRUE(run.exited) << "ended by a signal, status " << run.status;
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, std::string(program.name) + ": cannot write to standard output: " +
                                       c.reason + "\n");
            }
}

TEST(StandardOutput, AReaderGetsTheTextAndStatusZero)
{
    for (const Program& program : kPrograms) {
        const ProgramRun help = RunProgram(program.path, {program.arguments[0]}, Out::kPipe);
        EXPECT_EQ(help.status, 0) << program.name;
        EXPECT_EQ(help.err, "") << program.name;
        EXPECT_NE(help.out.find("usage: "), std::string::npos) << program.name << ": " << help.out;
        const ProgramRun version = RunProgram(program.path, {program.arguments[1]}, Out::kPipe);
        EXPECT_EQ(version.status, 0) << program.name;
        EXPECT_EQ(version.out, "tovan 1.0.0\n") << program.name;
    }
}
