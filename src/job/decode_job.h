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
#include "job/stream_extraction.h"

// What one job takes from the page when it starts; later changes on the page do not reach it.
struct JobSnapshot {
    JobSettings settings;
    uint32_t inputChannelMask = 0;
    InputTiming timing;
    // The demuxer inspection read the input with, as FFmpeg names it; for a container the job extracts the audio.
    std::string inputFormat;
};

// What the completion step did to the RF64 file.
enum class Rf64Patch { NotRequested, JobFailed, Patched, KeptLaunchersMask, NotAnRf64Header, Failed };

// One decode: the launcher's command line, its run on the worker thread, and what the completion step makes of it.
class DecodeJob {
public:
    explicit DecodeJob(JobSnapshot snapshot);

    const JobSnapshot& Snapshot() const { return snapshot; }
    // The launcher's command; for a container input Run puts the extracted file into its location.
    const PipelineCommand& Command() const { return command; }
    // The launcher is given the input's audio taken out of its container first.
    bool ExtractsAudio() const;

    // Worker thread: for a container input first copies its audio into an elementary file beside the outputs,
    // reporting that step's progress to `extracting`; then runs the launcher and returns once it has ended and its
    // output has been reported. The extracted file is gone again when Run returns.
    void Run(const kavrel::OutputCallback& callback, const ExtractionProgress& extracting = {});

    // Any thread, at any time (also before Run): ends this job's launcher and whatever it started, nothing else.
    void Abort();
    bool Aborted() const { return aborted; }

    // After Run.
    bool LauncherStarted() const { return launched && run.Started(); }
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
    // The extraction's failure as the user reads it; empty when it worked, was stopped or was not needed.
    std::wstring ExtractionError(const Extraction& extraction) const;

    JobSnapshot snapshot;
    PipelineCommand command;
    bool launched = false;
    std::wstring extractionError;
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
