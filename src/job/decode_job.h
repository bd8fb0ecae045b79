#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/paths.h"
#include "framework/shell.h"
#include "job/command_builder.h"
#include "job/completion.h"
#include "job/job_snapshot.h"
#include "job/progress.h"
#include "verify/figures.h"
#include "verify/live_measuring.h"

struct Extraction;

// The phases of one job, in the order they run. Extraction runs for container inputs only; the header patch and
// measuring only after a launcher that completed. Measuring follows the launcher's files from its start, so its phase
// has only what the launcher wrote last and the final headers left to read.
enum class JobPhase { Extracting, Decoding, PatchingHeader, Measuring };

// What the RF64 header patch did to the file.
enum class Rf64Patch { NotRequested, Patched, KeptLaunchersMask, NotAnRf64Header, Failed };

// What a job tells its owner as it goes. Every call comes from the thread that runs the job, in phase order.
struct JobEvents {
    // A phase begins.
    std::function<void(JobPhase)> phase;
    // Extraction: the share of the container read, 0 to 100.
    std::function<void(int percent)> extracting;
    // Each piece of the launcher's output, then the markers "100" and "OK".
    kavrel::OutputCallback output;
    // A new percentage of the launcher's run, read from its output by the job's gauge: rising, 100 only from the
    // "100" marker (which comes however the launcher ended). `estimated`: taken from a duration that is only a bound.
    std::function<void(int percent, bool estimated)> progress;
    // Exactly once per job: the launcher phase is over (or the job failed before it), and Completion() tells how.
    // The header patch and measuring follow once this returns.
    std::function<void()> finished;
    // Measuring: the share of the bytes read, 0 to 100.
    std::function<void(int percent)> measuring;
};

// One decode, from its snapshot to its report: taking a container's audio out, the launcher's run, the RF64 header
// and the measuring of the written files, each a phase run in turn by Run on one thread, and one stop for all.
class DecodeJob {
public:
    explicit DecodeJob(JobSnapshot snapshot);
    DecodeJob(const DecodeJob&) = delete;
    DecodeJob& operator=(const DecodeJob&) = delete;

    const JobSnapshot& Snapshot() const { return snapshot; }
    // The launcher's command; for a container input Run puts the extracted file into its location.
    const PipelineCommand& Command() const { return command; }
    // The launcher is given the input's audio taken out of its container first.
    bool ExtractsAudio() const;

    // Runs every phase on the calling thread and returns when the job has ended and its files are closed. Never
    // throws: an exception in a phase ends the job as a failure that names it.
    void Run(const JobEvents& events);

    // Any thread, at any time (also before Run): the running phase ends as soon as it can (extraction and measuring
    // at their next read, the launcher and whatever it started at once) and no optional phase follows. A launcher
    // that had already completed keeps its job complete: its header is still patched and its report written.
    void Stop();
    bool StopRequested() const { return stopRequested; }

    // From `finished` on.
    bool LauncherStarted() const { return launched && run.Started(); }
    const std::wstring& Output() const { return output; }
    DWORD ExitCode() const { return run.exitCode; }
    CompletionMessage Completion() const;
    // The launcher completed: its success line, exit code 0, nothing failed.
    bool Succeeded() const;
    // Wall time of the launcher's run.
    double ElapsedSeconds() const { return elapsedSeconds; }

    // After Run.
    Rf64Patch HeaderPatch() const { return headerPatch; }
    // Why the RF64 header kept the launcher's channel mask when the patch failed, in words; empty otherwise.
    std::wstring HeaderPatchError() const;
    // The figures, when measuring ran to its end.
    const std::optional<VerificationReport>& Figures() const { return figures; }
    // The files measured while the launcher wrote them; the others were read after it.
    size_t FilesFollowed() const { return filesFollowed; }
    // After Run: what measuring's threads cost while and after the launcher wrote.
    LiveMeasuring::ThreadCpu MeasuringCpu() const { return measuringCpu; }
    // Where the job's report goes, beside its outputs; ReportWritten says whether this job wrote it.
    const std::wstring& ReportPath() const { return reportPath; }
    bool ReportWritten() const { return reportWritten; }
    // The same report as a page to look at, beside it; PageWritten says whether this job wrote it.
    const std::wstring& PagePath() const { return pagePath; }
    bool PageWritten() const { return pageWritten; }
    // Why a completed job's report could not be written, with the system's reason; empty when it was.
    const std::wstring& ReportError() const { return reportError; }
    // A failure after `finished` (measuring or the report), in words; empty when there was none.
    const std::wstring& LateError() const { return lateError; }
    // From `finished` on: files named as this job names its outputs that it did not write (an earlier job's, left as
    // they were), and the files it wrote.
    const std::vector<std::wstring>& FilesNotWritten() const { return filesNotWritten; }
    // What the user must know about the files on disk, in words; empty when the outputs are this job's, complete and
    // reported: a report that could not be written, a job that did not complete and left incomplete files, which
    // files are not this job's, and a temporary file that could not be deleted.
    std::wstring FilesNote() const;
    // After Run: the files of a job that did not complete, by the names that say so ("movie.01_L.incomplete.wav"),
    // and in words; empty when it completed or left none.
    const std::vector<std::wstring>& IncompleteFiles() const { return incompleteFiles; }
    std::wstring IncompleteNote() const;

    // Tests: the priorities of measuring's threads while they exist (the files' thread first), from the job's thread.
    std::vector<int> MeasuringPriorities() const {
        return measuring ? measuring->ThreadPriorities() : std::vector<int>{};
    }

    // Tests: called as each phase begins, on the job's thread; may throw to stand for a fault in that phase, or hold
    // the phase until the job is stopped, as a long phase would.
    static std::function<void(JobPhase, const DecodeJob&)> phaseHookForTests;

private:
    void RunPhases(const JobEvents& events);
    void Begin(JobPhase phase, const JobEvents& events) const;
    bool Extract(const JobEvents& events);
    void Decode(const JobEvents& events);
    void ExtractAndLaunch(Extraction& extraction, const JobEvents& events);
    void MarkIncomplete();
    Rf64Patch PatchRf64Header();
    Rf64Patch TryPatchRf64Header(DWORD& error) const;
    void Measure(const JobEvents& events);
    DWORD RemoveEarlierReport(std::wstring& held) const;
    void WriteReport();
    void Finish(const JobEvents& events);

    JobSnapshot snapshot;
    PipelineCommand command;
    std::atomic<bool> stopRequested{false};
    kavrel::Shell shell;

    bool launched = false;
    bool finishedReported = false;
    std::wstring failure; // the job failed before or instead of the launcher: the box's text
    kavrel::ShellRun run;
    std::wstring output;
    ProgressGauge gauge;
    double elapsedSeconds = 0;

    Rf64Patch headerPatch = Rf64Patch::NotRequested;
    DWORD headerPatchError = ERROR_SUCCESS;
    std::unique_ptr<LiveMeasuring> measuring; // from the launcher's start until the report
    std::optional<VerificationReport> figures;
    size_t filesFollowed = 0;
    LiveMeasuring::ThreadCpu measuringCpu;
    std::wstring reportPath;
    bool reportWritten = false;
    std::wstring pagePath;
    bool pageWritten = false;
    std::wstring reportError;
    std::wstring lateError;
    std::vector<std::wstring> filesNotWritten;
    std::vector<std::optional<kavrel::FileStamp>> outputsBefore; // the outputs' states before the launcher
    std::vector<std::wstring> incompleteFiles;                   // renamed to say so
    std::vector<std::wstring> incompleteKept;                    // left under their names, which could not change
    DWORD incompleteKeptError = ERROR_SUCCESS;
    std::wstring leftBehind; // a temporary file that could not be deleted, in words
};
