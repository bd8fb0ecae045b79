#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>

#include "framework/thread_object.h"

namespace kavrel {

// Receives each piece of the child's output, then the markers "100" and "OK"; `row` is handed through unchanged.
using OutputCallback = std::function<void(std::wstring text, int row)>;

// How one run ended.
struct ShellRun {
    DWORD startError = ERROR_SUCCESS; // the system's error when the child could not be started
    DWORD exitCode = 0;               // the child's exit code, once it was started and ExitKnown()
    DWORD exitError = ERROR_SUCCESS;  // the system's error when the child's exit code could not be read

    bool Started() const { return startError == ERROR_SUCCESS; }
    bool ExitKnown() const { return exitError == ERROR_SUCCESS; }
};

// The system calls a run makes whose failure must not pass unseen: the child left suspended would hang the run, and an
// exit code never read would read as 0.
struct ShellCalls {
    DWORD(WINAPI* resumeThread)(HANDLE) = ResumeThread;
    BOOL(WINAPI* getExitCodeProcess)(HANDLE, LPDWORD) = GetExitCodeProcess;
};

// Runs one command line as a hidden console child and reports what it writes; one runner per run.
class Shell : public ThreadObject {
public:
    Shell() = default;

    // Returns after the child and the reading have ended. When the child cannot be started nothing is reported and
    // `output` is left as it was.
    ShellRun Execute(std::wstring command, const OutputCallback& callback, int row, std::wstring& output);

    // Callable from any thread, also before Execute: ends the child and every process it started.
    void Terminate();

    // Tests: replaced to stand for a system whose calls fail.
    static ShellCalls systemCalls;

    static constexpr DWORD kPollMilliseconds = 600;
    static constexpr DWORD kCancelRetryMilliseconds = 10;

    // False runs the child outside a job, as happens when the system refuses one (Windows 7 with the program
    // already in a job that forbids breakaway); its descendants then outlive it.
    bool containInJob = true;

private:
    // Puts the started child into the job (or ends it at once when Terminate came first).
    void Adopt(HANDLE newJob, HANDLE child);
    void Forget();

    std::mutex mutex;
    HANDLE job = nullptr;
    HANDLE process = nullptr;
    bool processInJob = false;
    bool terminateRequested = false;
};

// Whether a child must break away from the job this program runs in to be put into a job of its own: only where
// jobs do not nest (before Windows 8), and only where the surrounding job (`limitFlags`) lets children go without
// letting them go by themselves. Elsewhere the child joins a job of its own inside the surrounding one, or cannot.
bool NeedsBreakaway(bool inJob, DWORD limitFlags, bool jobsNest);

// Launcher output is ASCII except for paths in error lines, which come as UTF-8 or in the ANSI code page.
std::wstring DecodeChildOutput(const std::string& bytes);

} // namespace kavrel
