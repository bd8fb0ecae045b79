#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>

#include "framework/thread_object.h"

namespace kavrel {

// Receives each piece of the child's output, then the markers "100" and "OK"; `row` is handed through unchanged.
using OutputCallback = std::function<void(std::wstring text, int row)>;

// Runs one command line as a hidden console child and reports what it writes; one runner per run.
class Shell : public ThreadObject {
public:
    Shell() = default;

    // Returns after the child and the reading have ended: ERROR_SUCCESS, or the system error code when the child
    // could not be started (then nothing is reported and `output` is left as it was).
    DWORD Execute(std::wstring command, const OutputCallback& callback, int row, std::wstring& output);

    // Callable from any thread: ends the child and every process it started.
    void Terminate();

    static constexpr DWORD kPollMilliseconds = 600;

private:
    std::mutex mutex;
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    bool processInJob = false;
    bool terminateRequested = false;
};

// Launcher output is ASCII except for paths in error lines, which come as UTF-8 or in the ANSI code page.
std::wstring DecodeChildOutput(const std::string& bytes);

} // namespace kavrel
