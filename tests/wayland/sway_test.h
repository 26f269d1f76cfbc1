#pragma once
// What the tests on sway share: the skip where the programs are missing, and a saver run.
#include <gtest/gtest.h>

#include "wayland/sway_session.h"

// Skips the test, saying why, where one of the programs is not installed.
#define SKIP_WITHOUT(...)                                                              \
    do {                                                                               \
        const std::string missing = MissingPrograms({__VA_ARGS__});                    \
        if (!missing.empty())                                                          \
            GTEST_SKIP() << missing;                                                   \
    } while (0)

// A sway session that must have started.
#define START_SWAY(session, config)                                                    \
    SwaySession session(config);                                                       \
    ASSERT_TRUE(session.Ok()) << session.Error()

inline Child StartSaver(SwaySession& sway, std::vector<std::string> args,
                        const std::map<std::string, std::string>& setEnv = {})
{
    args.insert(args.begin(), TOVAN_WAYLAND_EXE);
    return sway.Start(args, setEnv);
}

// The exit status once it has ended within `timeoutMs` (-1 if it did not, or by a signal).
inline int ExitStatus(Child& child, int timeoutMs)
{
    if (!WaitExit(child, timeoutMs))
        return -1;
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
}
