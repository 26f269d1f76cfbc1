#pragma once
// Runs one of the Linux programs as a user would, without a shell: its arguments as given, a few
// environment variables set, its standard output where the test says, SIGPIPE at its default
// action (as a shell leaves it), and its stderr caught; and the argument vector that starts one.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

enum class Out { kPipeWithoutReader, kClosed, kFull, kPipe };

struct ProgramRun {
    bool exited;
    int status;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

inline std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// The argument vector that execv takes for `program` and its arguments. It points into the
// object's own words, so it is neither copied nor moved.
class ExecArgv {
public:
    ExecArgv(const std::string& program, const std::vector<std::string>& arguments) : words_{program}
    {
        words_.insert(words_.end(), arguments.begin(), arguments.end());
        for (std::string& word : words_)
            argv_.push_back(word.data());
        argv_.push_back(nullptr);
    }
    ExecArgv(const ExecArgv&) = delete;
    ExecArgv& operator=(const ExecArgv&) = delete;

    char* const* Get() const { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

inline ProgramRun RunProgram(const char* program, const std::vector<std::string>& arguments, Out out,
                             const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    int errPipe[2], outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0)
        return ProgramRun{false, -1, "", ""};
    if (out == Out::kPipeWithoutReader)
        close(outPipe[0]);  // gone before the program writes: its write meets EPIPE
    const ExecArgv argv(program, arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        for (const auto& variable : environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(errPipe[1], 2);
        if (out == Out::kClosed)
            close(1);
        else if (out == Out::kFull)
            dup2(open("/dev/full", O_WRONLY), 1);
        else
            dup2(outPipe[1], 1);
        for (int fd = 3; fd < 64; ++fd)
            close(fd);
        execv(program, argv.Get());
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
