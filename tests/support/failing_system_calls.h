#pragma once

#include <windows.h>

#include "framework/shell.h"

// Stand-ins for system calls that fail, each with the error it sets.
inline DWORD WINAPI ResumeRefused(HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
}

inline BOOL WINAPI ExitCodeUnreadable(HANDLE, LPDWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The runner makes `calls` instead of the system's own until this ends.
struct FailingCalls {
    explicit FailingCalls(const kavrel::ShellCalls& calls) { kavrel::Shell::systemCalls = calls; }
    ~FailingCalls() { kavrel::Shell::systemCalls = kavrel::ShellCalls{}; }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;
};
