#pragma once

#include <cstdint>
#include <string>

// What the completion step tells the user about one launcher run.
struct CompletionMessage {
    enum class Kind { None, Success, Error };
    Kind kind = Kind::None;
    std::wstring caption; // "Success！" or "Error！"
    std::wstring text;
};

// How the run ended, as the runner and the page saw it.
struct RunEnd {
    std::wstring output;   // the launcher's whole output
    uint32_t exitCode = 0; // the launcher's exit code
    bool aborted = false;  // the user ended the launcher
};

// An "ERROR:" line wins over the success line, and only a run that exited with code 0 has succeeded, since the launcher
// prints "Execution ended after" after failures too; any other run that exited non-zero is an error naming the code and
// the last output line, unless the user ended it. A run that completed stays complete when the user's stop came late.
CompletionMessage DecideCompletion(const RunEnd& run);
