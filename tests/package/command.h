#pragma once
// Running a shell command from a test: its exit status and everything it wrote.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct CommandRun {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string output;
};

// Runs `command` with /bin/sh, stdin from /dev/null. stdout is collected; with `withStderr`,
// stderr too (else it is dropped).
inline CommandRun RunShell(const std::string& command, bool withStderr = true)
{
    CommandRun run;
    // In braces, so the redirections hold for every command of a pipeline.
    const std::string grouped =
        "{ " + command + "\n} </dev/null" + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(grouped.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// The argument quoted for /bin/sh.
inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
