#include "saver/standard_output.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void IgnoreBrokenPipes()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int PrintToStandardOutput(const char* program, const char* text)
{
    IgnoreBrokenPipes();
    errno = 0;
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0)
        return 0;
    const int why = errno;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 why ? std::strerror(why) : "write failed");
    // Nothing more goes out at exit, where the same failure would be met again.
    std::clearerr(stdout);
    return 1;
}
