#include "cli/batch.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "cli/progress_bar.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "inspection/input_choice.h"
#include "job/prepare_job.h"
#include "job/progress.h"
#include "media/report.h"

namespace {

// The media layer's last failure text: inspection runs on the main thread only.
std::wstring lastMediaError;

void KeepMediaError(const wchar_t* message) {
    lastMediaError = message;
}

size_t NameStart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// A search handle is closed with FindClose, not CloseHandle.
struct FindCloser {
    void operator()(HANDLE search) const {
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    }
};

std::wstring FoldCase(std::wstring text) {
    if (!text.empty())
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string LayoutLabels(const LayoutTable& table, size_t count) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < count && i < table.size(); ++i)
        labels.push_back(table[i].label);
    return JoinLabels(labels);
}

} // namespace

Batch::Batch(const CliOptions& batchOptions, LauncherLocation location, const LayoutTableSet& layoutTables,
             const ConsoleStream& progressStream)
    : options(batchOptions), launcher(std::move(location)), tables(layoutTables), progress(progressStream) {
    SetMediaErrorSink(KeepMediaError);
}

FileResult Batch::Fail(FileResult result, const std::string& reason) const {
    result.status = FileStatus::Failed;
    result.message = reason;
    progress.Write(result.input + ": " + reason + "\n");
    return result;
}

std::wstring Batch::OutputPathFor(const std::wstring& inputPath) const {
    const size_t nameStart = NameStart(inputPath);
    const std::wstring stem = RemoveExtension(inputPath.substr(nameStart));
    std::wstring folder =
        options.outFolder.empty() ? inputPath.substr(0, nameStart) : kavrel::FullPathName(options.outFolder);
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/' && folder.back() != L':')
        folder += L'\\';
    return folder + stem + L".wavs";
}

FileResult Batch::DecodeOne(const std::wstring& givenPath, size_t number, size_t count) {
    FileResult result;
    result.input = ToUtf8(givenPath);
    // The launcher, the report and the JSON get absolute paths whatever the user typed.
    const std::wstring inputPath = kavrel::FullPathName(givenPath);
    if (interrupted)
        return result;
    progress.Write("[" + std::to_string(number) + "/" + std::to_string(count) + "] " + result.input + "\n");

    lastMediaError.clear();
    const InputChoice choice = ChooseForInput(inputPath, tables);
    if (!choice.opened)
        return Fail(result, lastMediaError.empty() ? "Cannot open input file!" : ToUtf8(lastMediaError));
    if (!choice.decision.accepted())
        return Fail(result, ToUtf8(choice.decision.rejection));
    result.kind = InputKindName(choice.decision.kind);

    const LayoutTable& table = tables.Of(choice.decision.family);
    const LayoutOffer& offer = choice.decision.offer;
    size_t layoutIndex = offer.selected;
    if (!options.layout.empty()) {
        const auto offered = table.begin() + static_cast<std::ptrdiff_t>(std::min(offer.count, table.size()));
        const auto found = std::find_if(table.begin(), offered,
                                        [&](const LayoutEntry& entry) { return entry.label == options.layout; });
        if (found == offered)
            return Fail(result, "Layout " + options.layout + " is not offered for this input; offered: " +
                                    LayoutLabels(table, offer.count) + ".");
        layoutIndex = static_cast<size_t>(found - table.begin());
    }
    const LayoutEntry& layout = table[layoutIndex];
    result.layout = layout.label;
    result.bits = OutputBits(options.bitsChoice);
    result.drc = options.drc;
    result.rf64 = options.rf64;

    const std::wstring outputPath = OutputPathFor(inputPath);
    const std::wstring outputBase = FoldCase(RemoveExtension(outputPath));
    if (outputBases.count(outputBase))
        return Fail(result, "An earlier file of this batch already wrote " + ToUtf8(RemoveExtension(outputPath)) +
                                ".*; give this one another --out folder.");

    JobChoice jobChoice;
    jobChoice.inputAccepted = true;
    jobChoice.inputPath = inputPath;
    jobChoice.kind = choice.decision.kind;
    jobChoice.truehdPresentation = choice.truehdPresentation;
    jobChoice.inputChannelMask = choice.inputChannelMask;
    jobChoice.timing = choice.timing;
    jobChoice.inputFormat = choice.inputFormat;
    jobChoice.offered = &table;
    jobChoice.layoutIndex = static_cast<int>(layoutIndex);
    jobChoice.bitsIndex = options.bitsChoice;
    jobChoice.outputPath = outputPath;
    jobChoice.drc = options.drc;
    jobChoice.rf64 = options.rf64;
    jobChoice.rowIncluded.assign(layout.names.size(), true);
    jobChoice.toolCommand = launcher.command;
    jobChoice.pluginPrefix = launcher.prefix;
    PreparedJob prepared = PrepareJob(jobChoice);
    if (!prepared.Ready())
        return Fail(result, ToUtf8(prepared.refusal));

    DecodeJob job(std::move(prepared.snapshot));
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        runningJob = &job;
    }
    // Ctrl+C between the check above and the registration finds no job; this catches it.
    if (interrupted)
        job.Stop();
    outputBases.insert(outputBase);

    ProgressBar bar(progress.IsConsole());
    JobEvents events;
    events.output = [&](std::wstring text, int) {
        const ProgressReport report = ReadProgressReport(text);
        if (report.kind != ProgressReport::Kind::Percent)
            return;
        if (const std::optional<std::string> drawn = bar.Update(report.percent))
            progress.Write(*drawn);
    };
    // Taking the stream out of a container gets one line; the bar is the launcher's.
    events.phase = [&](JobPhase phase) {
        if (phase == JobPhase::Extracting)
            progress.Write(result.input + ": taking the audio stream out of its container\n");
    };
    events.finished = [&] {
        if (job.LauncherStarted())
            progress.Write(bar.Finish());
    };
    job.Run(events);
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        runningJob = nullptr;
    }

    result.elapsedSeconds = job.ElapsedSeconds();
    const CompletionMessage completion = job.Completion();
    if (!job.Succeeded() && job.StopRequested()) {
        result.status = FileStatus::Aborted;
        result.message = "Aborted by Ctrl+C; the files it left are incomplete.";
        progress.Write(result.input + ": " + result.message + "\n");
        return result;
    }
    if (!job.Succeeded())
        return Fail(result, ToUtf8(completion.text));
    result.status = FileStatus::Succeeded;
    result.message = ToUtf8(completion.text);
    if (!job.HeaderPatchError().empty())
        result.message += " " + ToUtf8(job.HeaderPatchError());
    if (job.Figures())
        result.verification = VerificationSummary(*job.Figures());
    if (!job.LateError().empty())
        result.verification = ToUtf8(job.LateError());
    if (job.ReportWritten())
        result.reportPath = ToUtf8(job.ReportPath());
    if (options.rf64) {
        result.outputs.push_back(ToUtf8(job.Command().rf64OutputPath));
    } else {
        for (const ChannelFile& file : job.Command().channelFiles)
            result.outputs.push_back(ToUtf8(file.path));
    }
    progress.Write(result.input + ": " + result.message +
                   (result.verification.empty() ? "" : "; " + result.verification) + "\n");
    return result;
}

void Batch::Interrupt() {
    interrupted = true;
    std::lock_guard<std::mutex> lock(jobMutex);
    if (runningJob)
        runningJob->Stop();
}

std::vector<std::wstring> ExpandInputs(const std::vector<std::wstring>& inputs) {
    std::vector<std::wstring> expanded;
    for (const std::wstring& input : inputs) {
        const size_t nameStart = NameStart(input);
        if (input.find_first_of(L"*?", nameStart) == std::wstring::npos) {
            expanded.push_back(input);
            continue;
        }
        std::vector<std::wstring> matches;
        WIN32_FIND_DATAW found;
        const std::unique_ptr<void, FindCloser> search(FindFirstFileW(input.c_str(), &found));
        if (search.get() != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    matches.push_back(input.substr(0, nameStart) + found.cFileName);
            } while (FindNextFileW(search.get(), &found));
        }
        std::sort(matches.begin(), matches.end());
        if (matches.empty())
            matches.push_back(input);
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    return expanded;
}
