#include "job/decode_job.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "framework/handle.h"
#include "framework/held_file.h"
#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "framework/whole_files.h"
#include "inspection/input_kind.h"
#include "job/launcher.h"
#include "job/output_names.h"
#include "job/plan_measuring.h"
#include "job/rf64_mask.h"
#include "media/container.h"
#include "media/extraction.h"
#include "verify/measuring.h"
#include "verify/report.h"
#include "verify/report_page.h"
#include "wav/rf64_header.h"

extern "C" {
#include <libavutil/error.h>
}

std::function<void(JobPhase, const DecodeJob&)> DecodeJob::phaseHookForTests;

namespace {

// The extraction's failure as the user reads it; empty when it worked or was stopped.
std::wstring ExtractionError(const Extraction& extraction, const std::wstring& inputPath,
                             const std::wstring& outputBase) {
    const std::wstring input = L"\"" + inputPath + L"\"";
    switch (extraction.outcome) {
    case ExtractionOutcome::Extracted:
    case ExtractionOutcome::Stopped:
        return {};
    case ExtractionOutcome::NoAudioStream:
        return L"Cannot find any audio data in " + input + L".";
    case ExtractionOutcome::NotAParsedCodec:
        return L"The first audio stream of " + input + L" is " + NarrowToWide(extraction.codec) +
               L", which the decoder cannot read.";
    case ExtractionOutcome::CannotCreate:
    case ExtractionOutcome::CannotWrite: {
        const std::wstring parent = kavrel::ParentFolder(outputBase);
        const std::wstring folder = parent.empty() ? L"." : parent;
        return L"Cannot write the audio taken out of the input's container into the output folder \"" + folder +
               L"\": " + kavrel::SystemErrorText(extraction.systemError, folder);
    }
    case ExtractionOutcome::CannotOpen:
    case ExtractionOutcome::CannotRead:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(extraction.ffmpegError, text, sizeof text);
    return L"Cannot read the audio out of " + input + L": " + widen_text(text, sizeof text + 1);
}

JobDescription DescribeJob(const JobSnapshot& snapshot, const PipelineCommand& command, double elapsedSeconds,
                           const std::wstring& headerPatchError, const std::vector<std::wstring>& filesNotWritten) {
    const JobSettings& settings = snapshot.settings;
    JobDescription description;
    description.input = ToUtf8(settings.inputPath);
    description.kind = InputKindName(settings.kind);
    description.layout = settings.layout.label;
    description.bits = settings.bits;
    description.drc = settings.drcEnabled;
    description.drcApplied = DrcApplied(settings.kind, settings.drcEnabled);
    description.rf64 = settings.rf64Enabled;
    description.command = ToUtf8(command.commandLine);
    description.elapsedSeconds = elapsedSeconds;
    if (snapshot.inputStamp) {
        description.inputBytes = snapshot.inputStamp->bytes;
        description.inputModified = snapshot.inputStamp->modified;
    }
    for (const std::wstring& file : WrittenFiles(command)) {
        const std::optional<kavrel::FileStamp> stamp = kavrel::StampOf(file);
        description.outputs.push_back({ToUtf8(file), stamp ? stamp->bytes : 0, stamp ? stamp->modified : ""});
    }
    description.headerPatchError = ToUtf8(headerPatchError);
    for (const std::wstring& file : filesNotWritten)
        description.notWritten.push_back(ToUtf8(file));
    return description;
}

// Files named like the job's outputs ("movie.04_LFE.wav", "movie.rf64.wav") that the job does not write.
std::vector<std::wstring> FilesNotWrittenBy(const PipelineCommand& command) {
    const std::wstring& base = command.outputBase;
    const std::wstring folder = kavrel::FolderOf(base);
    const std::wstring stem = kavrel::NameOf(base);
    const std::vector<std::wstring> written = WrittenFiles(command);
    std::vector<std::wstring> others;
    for (const std::wstring& name : kavrel::FileNamesMatching(base + L".*")) {
        // The pattern also matches short names; only a long name that starts with the stem is one of ours.
        if (name.size() <= stem.size() || !kavrel::SameName(name.substr(0, stem.size()), stem) ||
            !IsOutputFileSuffix(name.substr(stem.size())))
            continue;
        const std::wstring path = folder + name;
        if (std::none_of(written.begin(), written.end(),
                         [&](const std::wstring& file) { return kavrel::SameName(file, path); }))
            others.push_back(path);
    }
    std::sort(others.begin(), others.end());
    return others;
}

// "movie.04_LFE.wav", "movie.01_L.wav, movie.02_R.wav and 4 more".
std::wstring NamesOf(const std::vector<std::wstring>& paths) {
    constexpr size_t kNamed = 3;
    std::wstring text;
    for (size_t i = 0; i < paths.size() && i < kNamed; ++i)
        text += (i ? L", " : L"") + kavrel::NameOf(paths[i]);
    if (paths.size() > kNamed)
        text += L" and " + std::to_wstring(paths.size() - kNamed) + L" more";
    return text;
}

} // namespace

// The real launcher opens plain paths with _wopen, which fails from 260 characters on unless long paths are switched
// on for the system and declared by the launcher; the \\?\ form works everywhere.
DecodeJob::DecodeJob(JobSnapshot jobSnapshot)
    : snapshot(std::move(jobSnapshot)), command(BuildPipelineCommand(snapshot.settings, kavrel::LongPathForm)),
      gauge(snapshot.timing), reportPath(command.outputBase + kReportSuffix),
      pagePath(command.outputBase + kReportPageSuffix) {}

bool DecodeJob::ExtractsAudio() const {
    return IsContainerFormat(snapshot.inputFormat);
}

void DecodeJob::Stop() {
    stopRequested = true;
    shell.Terminate();
}

void DecodeJob::Begin(JobPhase phase, const JobEvents& events) const {
    if (events.phase)
        events.phase(phase);
    if (phaseHookForTests)
        phaseHookForTests(phase, *this);
}

void DecodeJob::Run(const JobEvents& events) {
    std::wstring error;
    try {
        RunPhases(events);
        return;
    } catch (const std::exception& exception) {
        error = widen_text(exception.what(), 1024);
    } catch (...) {
        error = L"unknown exception";
    }
    error = L"The job failed: " + error;
    measuring.reset();
    if (finishedReported) {
        lateError = error;
        figures.reset();
        if (Succeeded())
            WriteReport();
        return;
    }
    failure = error;
    // The owner still learns how the job ended, whichever phase failed; a fault in that too is kept to be told.
    try {
        Finish(events);
    } catch (const std::exception& exception) {
        lateError = L"The job failed: " + widen_text(exception.what(), 1024);
    } catch (...) {
        lateError = L"The job failed: unknown exception";
    }
}

void DecodeJob::Finish(const JobEvents& events) {
    finishedReported = true;
    if (events.finished)
        events.finished();
}

void DecodeJob::RunPhases(const JobEvents& events) {
    Decode(events);
    // Figures of a launcher that failed or was stopped are dropped; a completed one's files are read to their ends
    // while its result is shown.
    if (measuring && Succeeded())
        measuring->LauncherEnded();
    else
        measuring.reset();
    Finish(events);
    if (LauncherStarted() && !Succeeded())
        MarkIncomplete();
    if (!Succeeded())
        return;
    Begin(JobPhase::PatchingHeader, events);
    headerPatch = PatchRf64Header();
    if (!stopRequested)
        Measure(events);
    measuring.reset();
    WriteReport();
}

// A report beside the outputs vouches for them, and so does its page: an earlier job's must be gone before this one
// rewrites them, so a job that does not complete leaves neither. The page goes first: where either cannot go, the
// launcher does not run and the report still vouches for the outputs it describes. The path of what could not be
// removed goes in `held`.
DWORD DecodeJob::RemoveEarlierReport(std::wstring& held) const {
    for (const std::wstring& path : {pagePath, reportPath}) {
        const DWORD error = kavrel::RetryWhileHeld([&path] { return kavrel::RemoveFreeingName(path); },
                                                   {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION});
        if (error != ERROR_SUCCESS) {
            held = path;
            return error;
        }
    }
    return ERROR_SUCCESS;
}

namespace {

// Writes what `make` gives to `path`; empty when it was written, otherwise why not, in words.
template <typename Make> std::wstring WriteBesideOutputs(const std::wstring& path, Make make) {
    try {
        const std::string text = make();
        // A viewer or an indexer that opened the file without write sharing holds it for a moment.
        const DWORD error = kavrel::RetryWhileHeld([&] { return kavrel::WriteFileWhole(path, text); },
                                                   {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION});
        return error == ERROR_SUCCESS ? std::wstring() : kavrel::SystemErrorText(error, path);
    } catch (const std::exception& exception) {
        return widen_text(exception.what(), 1024);
    }
}

} // namespace

// A completed job always leaves its report, and the page that shows it; without figures when its measuring did not
// run to the end. A page that could not be written is told as the report would be.
void DecodeJob::WriteReport() {
    const JobDescription description =
        DescribeJob(snapshot, command, elapsedSeconds, HeaderPatchError(), filesNotWritten);
    std::wstring reason =
        WriteBesideOutputs(reportPath, [&] { return VerificationJson(description, figures ? &*figures : nullptr); });
    reportWritten = reason.empty();
    if (!reportWritten) {
        reportError = L"The report " + kavrel::NameOf(reportPath) + L" was not written: " + reason;
        return;
    }
    reason = WriteBesideOutputs(pagePath,
                                [&] { return ReportPageHtml(description, figures ? *figures : VerificationReport{}); });
    pageWritten = reason.empty();
    if (!pageWritten)
        reportError = L"The report page " + kavrel::NameOf(pagePath) + L" was not written: " + reason;
}

void DecodeJob::Decode(const JobEvents& events) {
    // The extracted file lives until the launcher has ended, and no longer.
    Extraction extraction;
    ExtractAndLaunch(extraction, events);
    std::wstring left = std::move(extraction.leftBehind);
    DWORD error = extraction.leftBehindError;
    if (extraction.file && !extraction.file.Remove()) {
        error = GetLastError();
        left = extraction.file.Release();
    }
    // Told, never dropped: a stream of several GB left behind would fill the disk unseen.
    if (!left.empty())
        leftBehind =
            L"the audio taken out of its container stays in " + left + L": " + kavrel::SystemErrorText(error, left);
}

void DecodeJob::ExtractAndLaunch(Extraction& extraction, const JobEvents& events) {
    if (stopRequested)
        return;
    if (ExtractsAudio()) {
        Begin(JobPhase::Extracting, events);
        extraction = ExtractFirstAudioStream(snapshot.settings.inputPath, command.outputBase + kExtractedSuffix,
                                             stopRequested, events.extracting);
        if (extraction.outcome != ExtractionOutcome::Extracted) {
            failure = ExtractionError(extraction, snapshot.settings.inputPath, command.outputBase);
            return;
        }
        JobSettings settings = snapshot.settings;
        settings.inputPath = extraction.file.Path();
        command = BuildPipelineCommand(settings, kavrel::LongPathForm);
    }
    // A stop that came as the extraction ended: the launcher is not started at all.
    if (stopRequested)
        return;
    std::wstring held;
    if (const DWORD error = RemoveEarlierReport(held); error != ERROR_SUCCESS) {
        failure = L"Cannot remove the earlier report \"" + held +
                  L"\", which would vouch for files this job rewrites: " + kavrel::SystemErrorText(error, held);
        return;
    }
    Begin(JobPhase::Decoding, events);
    outputsBefore.clear();
    for (const std::wstring& file : WrittenFiles(command))
        outputsBefore.push_back(kavrel::StampOf(file));
    measuring = std::make_unique<LiveMeasuring>(PlanMeasuring(snapshot, command));
    const ULONGLONG start = GetTickCount64();
    launched = true;
    // The launcher sees the extracted stream, whose duration it cannot tell; the gauge has the container's.
    const auto onOutput = [&](std::wstring text, int row) {
        const std::optional<int> percent = gauge.Take(text);
        if (events.output)
            events.output(std::move(text), row);
        if (percent && events.progress)
            events.progress(*percent, gauge.Estimated());
    };
    run = shell.Execute(command.commandLine, onOutput, -1, output);
    elapsedSeconds = static_cast<double>(GetTickCount64() - start) / 1000;
    filesNotWritten = FilesNotWrittenBy(command);
}

void DecodeJob::Measure(const JobEvents& events) {
    Begin(JobPhase::Measuring, events);
    figures = measuring->Finish(stopRequested, events.measuring);
    filesFollowed = measuring->FilesFollowed();
    measuringCpu = measuring->CpuSpent();
}

CompletionMessage DecodeJob::Completion() const {
    if (!failure.empty())
        return {CompletionMessage::Kind::Error, L"Error\uFF01", failure};
    // Stopped before the launcher ran.
    if (!launched)
        return {};
    if (!run.Started()) {
        const std::wstring launcher = LauncherPathOfCommand(snapshot.settings.toolCommand);
        return {CompletionMessage::Kind::Error, L"Error\uFF01",
                L"Cannot start the decoder \"" + launcher + L"\": " +
                    kavrel::SystemErrorText(run.startError, launcher)};
    }
    // Without its exit code, a launcher that printed its success line may still have failed.
    if (!run.ExitKnown() && !stopRequested)
        return {CompletionMessage::Kind::Error, L"Error\uFF01",
                L"Cannot read the decoder's exit code, so its files cannot be taken as complete: " +
                    kavrel::SystemErrorText(run.exitError)};
    return DecideCompletion({output, run.exitCode, stopRequested});
}

bool DecodeJob::Succeeded() const {
    return failure.empty() && LauncherStarted() && run.ExitKnown() && run.exitCode == 0 &&
           Completion().kind == CompletionMessage::Kind::Success;
}

Rf64Patch DecodeJob::PatchRf64Header() {
    if (!snapshot.settings.rf64Enabled)
        return Rf64Patch::NotRequested;
    Rf64Patch patch = Rf64Patch::Failed;
    // A player, the preview pane or an indexer that opened the new file without write sharing holds it for a moment.
    headerPatchError = kavrel::RetryWhileHeld(
        [&] {
            DWORD error = ERROR_SUCCESS;
            patch = TryPatchRf64Header(error);
            return error;
        },
        {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION});
    return patch;
}

Rf64Patch DecodeJob::TryPatchRf64Header(DWORD& error) const {
    // Reading and writing in place, unlike a mapping of a fixed size, can never grow a short file.
    kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(command.rf64OutputPath).c_str(),
                                          GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = GetLastError();
        return Rf64Patch::Failed;
    }
    unsigned char header[kRf64HeaderBytes] = {};
    DWORD count = 0;
    if (!ReadFile(file.Get(), header, sizeof header, &count, nullptr)) {
        error = GetLastError();
        return Rf64Patch::Failed;
    }
    const auto channels = Rf64HeaderChannels(header, count);
    if (!channels)
        return Rf64Patch::NotAnRf64Header;
    const auto mask = ChannelMaskToWrite(snapshot.settings.kind, snapshot.inputChannelMask, *channels);
    if (!mask)
        return Rf64Patch::KeptLaunchersMask;
    WriteChannelMask(header, *mask);
    LARGE_INTEGER at{};
    at.QuadPart = kChannelMaskOffset;
    // No FlushFileBuffers: it would force the whole multi-gigabyte file out of the cache, for minutes on a slow drive.
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(file.Get(), header + kChannelMaskOffset, 4, &count, nullptr)) {
        error = GetLastError();
        return Rf64Patch::Failed;
    }
    if (count != 4) {
        error = ERROR_WRITE_FAULT;
        return Rf64Patch::Failed;
    }
    return Rf64Patch::Patched;
}

std::wstring DecodeJob::HeaderPatchError() const {
    if (headerPatch != Rf64Patch::Failed)
        return {};
    return L"The RF64 file's header keeps the launcher's channel mask: " +
           kavrel::SystemErrorText(headerPatchError, command.rf64OutputPath);
}

// A job that did not complete leaves what its launcher wrote, never deleted: under names that say so. A file the
// launcher never reached (stopped before it opened it) is an earlier job's and stays as it was.
void DecodeJob::MarkIncomplete() {
    const std::vector<std::wstring> files = WrittenFiles(command);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring& file = files[i];
        const std::optional<kavrel::FileStamp> now = kavrel::StampOf(file);
        if (!now || (i < outputsBefore.size() && outputsBefore[i] == now))
            continue;
        const std::wstring marked = IncompleteName(file);
        // The launcher has just ended, and a scanner may look at what it wrote for a moment.
        const DWORD error = kavrel::RetryWhileHeld(
            [&] {
                return MoveFileExW(kavrel::LongPathForm(file).c_str(), kavrel::LongPathForm(marked).c_str(),
                                   MOVEFILE_REPLACE_EXISTING)
                           ? static_cast<DWORD>(ERROR_SUCCESS)
                           : GetLastError();
            },
            {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION});
        if (error == ERROR_SUCCESS) {
            incompleteFiles.push_back(marked);
        } else {
            incompleteKept.push_back(file);
            incompleteKeptError = error;
        }
    }
}

std::wstring DecodeJob::IncompleteNote() const {
    std::wstring note;
    if (!incompleteFiles.empty())
        note = L"its files are incomplete and named so: " + NamesOf(incompleteFiles);
    if (!incompleteKept.empty())
        note += (note.empty() ? L"its files are incomplete: " : L"; ") + NamesOf(incompleteKept) +
                L" kept the finished names, as they could not be renamed: " +
                kavrel::SystemErrorText(incompleteKeptError, incompleteKept.front());
    return note;
}

std::wstring DecodeJob::FilesNote() const {
    std::wstring note = reportError;
    const auto add = [&note](const std::wstring& part) { note += (note.empty() ? L"" : L"; ") + part; };
    if (const std::wstring incomplete = IncompleteNote(); !incomplete.empty())
        add((stopRequested ? L"Stopped: " : L"Failed: ") + incomplete);
    if (!filesNotWritten.empty())
        add(L"not written by this job: " + NamesOf(filesNotWritten));
    if (!leftBehind.empty())
        add(leftBehind);
    return note;
}
