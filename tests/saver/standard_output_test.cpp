// What the Linux programs print on standard output (help, version): a reader that went away, a
// full disk or a closed standard output is one line and status 1 in each, never a silent end by
// SIGPIPE (status 141 in a shell) or a silent success.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum class Out { kPipeWithoutReader, kClosed, kFull, kPipe };

struct ProgramRun {
    bool exited;
    int status;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// Runs `program` with one argument, its standard output as `out` says, SIGPIPE at its default
// action (as a shell leaves it), stderr caught.
ProgramRun RunWith(const char* program, const char* argument, Out out)
{
    int errPipe[2], outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0)
        return ProgramRun{false, -1, "", ""};
    if (out == Out::kPipeWithoutReader)
        close(outPipe[0]);  // gone before the program writes: its write meets EPIPE
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(errPipe[1], 2);
        if (out == Out::kClosed)
            close(1);
        else if (out == Out::kFull) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else
            dup2(outPipe[1], 1);
        for (int fd = 3; fd < 64; ++fd)
            close(fd);
        execl(program, program, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    ProgramRun run = {false, -1, "", ReadAll(errPipe[0])};
    if (out != Out::kPipeWithoutReader) {
        run.out = ReadAll(outPipe[0]);
        close(outPipe[0]);
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct Program {
    const char* path;
    const char* name;
    std::vector<const char*> arguments;  // help and version, as the program spells them
};

const Program kPrograms[] = {
    {TOVAN_EXE, "tovan", {"-help", "-version"}},
    {TOVAN_WAYLAND_EXE, "tovan-wayland", {"-help", "-version"}},
    {TOVAN_RENDER_EXE, "tovan-render", {"--help", "--version"}},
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
                const ProgramRun run = RunWith(program.path, argument, c.out);
                EXPECT_TRUE(run.exited) << "ended by a signal, status " << run.status;
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, std::string(program.name) + ": cannot write to standard output: " +
                                       c.reason + "\n");
            }
}

TEST(StandardOutput, AReaderGetsTheTextAndStatusZero)
{
    for (const Program& program : kPrograms) {
        const ProgramRun help = RunWith(program.path, program.arguments[0], Out::kPipe);
        EXPECT_EQ(help.status, 0) << program.name;
        EXPECT_EQ(help.err, "") << program.name;
        EXPECT_NE(help.out.find("usage: "), std::string::npos) << program.name << ": " << help.out;
        const ProgramRun version = RunWith(program.path, program.arguments[1], Out::kPipe);
        EXPECT_EQ(version.status, 0) << program.name;
        EXPECT_EQ(version.out, "tovan 1.0.0\n") << program.name;
    }
}
