#pragma once

#include <windows.h>

#include <initializer_list>

namespace kavrel {

// Another program can hold a file for a moment (a scanner, a preview, a process just ended); a file operation that
// finds it held is tried again for about two seconds.
constexpr int kHeldFileAttempts = 40;
constexpr DWORD kHeldFileRetryMilliseconds = 50;

// Calls `attempt`, which returns ERROR_SUCCESS or the system's error, again while that error is one of `held`, at most
// kHeldFileAttempts times; returns the last attempt's answer.
template <typename Attempt> DWORD RetryWhileHeld(Attempt attempt, std::initializer_list<DWORD> held) {
    for (int tried = 1;; ++tried) {
        const DWORD error = attempt();
        bool again = false;
        for (const DWORD each : held)
            again = again || error == each;
        if (!again || tried == kHeldFileAttempts)
            return error;
        Sleep(kHeldFileRetryMilliseconds);
    }
}

} // namespace kavrel
