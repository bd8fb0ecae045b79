#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/shell.h"
#include "job/command_builder.h"
#include "job/completion.h"
#include "job/input_kind.h"
#include "job/space_check.h"

// What one job takes from the page when it starts; later changes on the page do not reach it.
struct JobSnapshot {
    JobSettings settings;
    uint32_t inputChannelMask = 0;
    InputTiming timing;
};

// What the completion step did to the RF64 file.
enum class Rf64Patch { NotRequested, JobFailed, Patched, KeptLaunchersMask, NotAnRf64Header, Failed };

// One decode: the launcher's command line, its run on the worker thread, and what the completion step makes of it.
class DecodeJob {
public:
    explicit DecodeJob(JobSnapshot snapshot);

    const JobSnapshot& Snapshot() const { return snapshot; }
    const PipelineCommand& Command() const { return command; }

    // Worker thread: runs the launcher and returns once it has ended and its output has been reported.
    void Run(const kavrel::OutputCallback& callback);

    // Any thread, at any time (also before Run): ends this job's launcher and whatever it started, nothing else.
    void Abort();
    bool Aborted() const { return aborted; }

    // After Run.
    bool LauncherStarted() const { return run.Started(); }
    const std::wstring& Output() const { return output; }
    DWORD ExitCode() const { return run.exitCode; }
    CompletionMessage Completion() const;
    // The launcher ran to a success the user did not abort.
    bool Succeeded() const;
    // Wall time of the launcher's run.
    double ElapsedSeconds() const { return elapsedSeconds; }
    // Writes the channel mask into the RF64 file's header when the header is the one the launcher's writer makes and
    // the mask fits its channel count; never grows or otherwise changes the file.
    Rf64Patch PatchRf64Header() const;

private:
    JobSnapshot snapshot;
    PipelineCommand command;
    kavrel::Shell shell;
    kavrel::ShellRun run;
    std::wstring output;
    double elapsedSeconds = 0;
    std::atomic<bool> aborted{false};
};

// The launcher's plain path: the command's first token without its quotes.
std::wstring LauncherPathOf(const std::wstring& toolCommand);

// The system's text for an error code, without the line break it ends in.
std::wstring SystemErrorText(DWORD error);
