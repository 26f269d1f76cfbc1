#pragma once
// The one wait of the tests: a deadline on the steady clock, looked at every `every`. However
// long each look takes (a screenshot, a swaymsg, a D-Bus call), the wait ends at its deadline,
// so a failing wait costs its timeout and no more, on a fast machine and a loaded one alike.
#include <algorithm>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// Calls `done` until it returns true or `timeout` has passed; true when it did. `done` is
// called at least once, and once more at the deadline, so a state reached during the last
// pause still counts.
template <typename Done>
bool WaitUntil(std::chrono::steady_clock::duration timeout, Done&& done,
               std::chrono::steady_clock::duration every = 50ms)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(every, deadline - now));
    }
}

// The milliseconds from now to `deadline`, none once it has passed: for the waits of a test that
// share one deadline, so that once one has failed the others look once and fail too.
inline int MsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return std::max(0, static_cast<int>(left.count()));
}

