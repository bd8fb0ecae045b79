/*
 * Plans, expands and runs a batch of decodes. PlanInputs resolves each input to an absolute path
 * and an output path, and keeps only the first of several inputs that name one file or would write
 * one set of outputs. Run hands input indices to up to --jobs workers, the calling thread among
 * them. Each worker takes a file through DecodeOne: MakeJob, the optional already-done check,
 * ReserveSpace, the job's run, ReleaseSpace, then ResultOf. jobMutex guards `running`, which both
 * space accounting and Interrupt read, while outputMutex guards the board and the console, so the
 * two locks are never held together.
 */
#include "cli/batch.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "cli/inspect.h"
#include "cli/own_outputs.h"
#include "cli/resume.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "job/output_names.h"
#include "job/prepare_job.h"

namespace {

// Names as the file system compares them.
std::wstring FoldCase(std::wstring text) {
    // CharLowerBuffW is given the buffer's length as a DWORD; an empty name is returned without
    // the call.
    if (!text.empty())
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring OutputPathFor(const std::wstring& inputPath, const std::wstring& outFolder) {
    // An empty --out folder is passed on empty rather than resolved to a full path.
    return DefaultOutputPath(inputPath, outFolder.empty() ? std::wstring() : kavrel::FullPathName(outFolder));
}

// Stops at the table's end as well, so an offer count larger than the table reads no entry past
// it.
std::string LayoutLabels(const LayoutTable& table, size_t count) {
    std::vector<std::string> labels;
    for (size_t i = 0; i < count && i < table.size(); ++i)
        labels.push_back(table[i].label);
    return JoinLabels(labels);
}

// Where an input's outputs land, told apart as the file system tells places apart: the folder by its identity where
// it is there (whatever spelling reaches it: case, 8.3 names, links, \\?\ forms, subst drives), by its full path
// where it is not made yet; the name within it as the system compares names.
struct OutputPlace {
    std::optional<kavrel::FileIdentity> folder;
    std::wstring folderPath;
    std::wstring name;

    // `folder` is empty when the folder has no identity yet, for example when it is not created;
    // `folderPath` is then the only way to compare it.
    explicit OutputPlace(const std::wstring& outputBase)
        : folder(kavrel::IdentityOf(kavrel::FolderOf(outputBase))), folderPath(kavrel::FolderOf(outputBase)),
          name(kavrel::NameOf(outputBase)) {}

    // Identities decide only when both places have one; if either lacks it, the folder paths are
    // compared by name instead.
    bool operator==(const OutputPlace& other) const {
        if (!kavrel::SameName(name, other.name))
            return false;
        if (folder && other.folder)
            return *folder == *other.folder;
        return kavrel::SameName(folderPath, other.folderPath);
    }
};

// A report is small; one that is missing or unreadable reads as empty.
std::string ReadText(const std::wstring& path) {
    // A file that fails to open gives the string stream no characters, so the result is an empty
    // string and not an exception.
    const std::ifstream file(std::filesystem::path(kavrel::LongPathForm(path)), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

bool HasPattern(const std::wstring& path) {
    // Only the last path part counts, so a * or ? in a folder name does not make a pattern.
    return kavrel::NameOf(path).find_first_of(L"*?") != std::wstring::npos;
}

// Checks run in a fixed order: pattern, then same file, then output clash. Only an input that
// passes all three is recorded, so a later input is always measured against the first one that
// went on, never against one already left out. Every input, whether it goes on or not, stays in
// the result in its given order.
std::vector<PlannedInput> PlanInputs(const std::vector<std::wstring>& inputs, const std::wstring& outFolder) {
    std::vector<PlannedInput> planned;
    // Input files and output places of the inputs that go on, each with the input that claimed it.
    std::map<kavrel::FileIdentity, std::wstring> filesSeen;
    std::vector<std::pair<std::wstring, std::wstring>> inputsSeen; // by path, where no identity can be had
    std::vector<std::pair<OutputPlace, std::wstring>> basesSeen;
    for (const std::wstring& given : inputs) {
        PlannedInput input;
        input.given = given;
        // The launcher, the report and the JSON get absolute paths whatever the user typed.
        input.path = kavrel::FullPathName(given);
        input.outputPath = OutputPathFor(input.path, outFolder);
        const OutputPlace base(RemoveExtension(input.outputPath));
        // No identity is sought for a pattern, which names no real file here.
        const std::optional<kavrel::FileIdentity> identity =
            HasPattern(given) ? std::nullopt : kavrel::IdentityOf(input.path);
        // With no identity (a file that cannot be opened, say), the path comparison below is the
        // only duplicate test.
        const auto sameFile = identity ? filesSeen.find(*identity) : filesSeen.end();
        const auto samePath = std::find_if(inputsSeen.begin(), inputsSeen.end(),
                                           [&](const auto& seen) { return kavrel::SameName(seen.first, input.path); });
        if (HasPattern(given)) {
            input.failure = kNoMatchText;
        } else if (sameFile != filesSeen.end() || samePath != inputsSeen.end()) {
            // When both tests match, the identity's claimant is the one named.
            const std::wstring& first = sameFile != filesSeen.end() ? sameFile->second : samePath->second;
            input.sameFile = "The same file as " + ToUtf8(first) + ", which is decoded once.";
        } else if (const auto clash = std::find_if(basesSeen.begin(), basesSeen.end(),
                                                   [&](const auto& seen) { return seen.first == base; });
                   clash != basesSeen.end()) {
            // The text names the shared base with ".*", since every file the job writes is named
            // from that base.
            input.failure = "Would write the same files as " + ToUtf8(clash->second) + " (" +
                            ToUtf8(RemoveExtension(input.outputPath)) + ".*); give it another --out folder.";
        } else {
            // The path is recorded even without an identity, so a repeat spelled the same way is
            // still caught.
            if (identity)
                filesSeen.emplace(*identity, given);
            inputsSeen.emplace_back(input.path, given);
            basesSeen.emplace_back(base, given);
        }
        planned.push_back(std::move(input));
    }
    return planned;
}

Batch::Batch(const CliOptions& batchOptions, LauncherLocation location, const LayoutTableSet& layoutTables,
             const ConsoleStream& progressStream)
    : options(batchOptions), launcher(std::move(location)), tables(layoutTables), progress(progressStream),
      live(progressStream) {}

double Batch::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Lasting text, above the board on a console; whole lines, so files decoded at once never mix within one.
void Batch::Show(std::optional<std::string> text, bool force) {
    // Redirected output gets the text as it is and never a board. Callers hold outputMutex.
    if (!progress.IsConsole()) {
        if (text)
            progress.Write(*text);
        return;
    }
    if (text)
        live.Write(*text);
    // On a console the board is redrawn when text was written, when forced, or when the redraw
    // interval has passed; after an interrupt only the text is written.
    if ((text || force || board.RedrawDue(Seconds())) && !interrupted)
        live.Show(board.Lines(Seconds()));
}

void Batch::Say(const std::string& text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    Show(text);
}

// The percentage is first stored for ReserveSpace's estimate of the bytes still to come; a number
// no longer in `running` is ignored. jobMutex is released before outputMutex is taken.
void Batch::OnProgress(size_t number, int percent) {
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        if (const auto job = running.find(number); job != running.end())
            job->second.percent = percent;
    }
    std::lock_guard<std::mutex> lock(outputMutex);
    Show(board.Progress(number, percent, Seconds()));
}

FileResult Batch::Fail(FileResult result, const std::string& reason) {
    // Every other field of `result` is kept, so the input name, layout and so on still reach the
    // summary.
    result.status = FileStatus::Failed;
    result.message = reason;
    return result;
}

// The file's last bar, then how it ended, as one piece of text.
void Batch::Finish(size_t number, const FileResult& result) {
    std::lock_guard<std::mutex> lock(outputMutex);
    // On a console this is the file's final bar line, and otherwise nothing.
    std::string text = board.End(number).value_or("");
    text += result.input + ": " + result.message;
    // Verification text is added only to a success.
    if (result.status == FileStatus::Succeeded && !result.verification.empty())
        text += "; " + result.verification;
    if (!result.pagePath.empty())
        text += "\n  Report: " + result.pagePath;
    // Forced, so the board is redrawn at once without the ended file.
    Show(text + "\n", true);
}

std::vector<FileResult> Batch::Run(const std::vector<PlannedInput>& inputs) {
    // Each result starts with its input's name and the --drc option, so a file never started after
    // Ctrl+C still reports its name.
    count = inputs.size();
    board = BatchBoard(count, progress.IsConsole());
    std::vector<FileResult> results(count);
    for (size_t i = 0; i < count; ++i) {
        results[i].input = ToUtf8(inputs[i].given);
        results[i].drc = options.drc;
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // The atomic post-increment gives each index to exactly one worker; a worker stops once
        // the counter passes `count`.
        for (size_t i = next++; i < count; i = next++) {
            // Only files that would decode are held back after Ctrl+C; failures and skips decided
            // at planning are still reported.
            const bool decodes = inputs[i].failure.empty() && inputs[i].sameFile.empty();
            // After Ctrl+C no file starts; those left stay "not run".
            if (decodes && interrupted)
                continue;
            {
                std::lock_guard<std::mutex> lock(outputMutex);
                // Forced, so the new file appears on the board at once.
                Show(board.Start(i + 1, results[i].input), true);
            }
            if (!inputs[i].failure.empty()) {
                results[i] = Fail(results[i], inputs[i].failure);
            } else if (!inputs[i].sameFile.empty()) {
                results[i].status = FileStatus::Skipped;
                results[i].message = inputs[i].sameFile;
            } else {
                // On a worker thread an escaped exception would end the process, and every file's result with it.
                try {
                    results[i] = DecodeOne(inputs[i], i + 1);
                } catch (const std::exception& error) {
                    results[i] = Fail(results[i], std::string("internal error: ") + error.what());
                }
            }
            Finish(i + 1, results[i]);
        }
    };
    // --jobs below 1 counts as 1, and there are never more workers than files, with at least one
    // even for an empty batch. For example, --jobs 4 with 2 files gives 2 workers: one new thread
    // and the calling thread.
    const size_t workers = std::min(static_cast<size_t>(std::max(options.jobs, 1)), std::max<size_t>(count, 1));
    std::vector<std::thread> threads;
    // Counting from 1 leaves one worker for the calling thread, which runs `work` itself below.
    for (size_t i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (progress.IsConsole()) {
        std::lock_guard<std::mutex> lock(outputMutex);
        // The live board is removed once every worker has ended, leaving only the lasting lines.
        live.Clear();
    }
    return results;
}

bool Batch::AlreadyDone(const DecodeJob& job) const {
    const JobSnapshot& snapshot = job.Snapshot();
    // Without the input's size and time there is nothing to compare a report against, so the file
    // is never treated as done.
    if (!snapshot.inputStamp)
        return false;
    PlannedJob planned;
    planned.layout = snapshot.settings.layout.label;
    planned.bits = snapshot.settings.bits;
    planned.drc = snapshot.settings.drcEnabled;
    planned.rf64 = snapshot.settings.rf64Enabled;
    planned.inputBytes = snapshot.inputStamp->bytes;
    planned.inputModified = snapshot.inputStamp->modified;
    // The outputs the job would write are listed as UTF-8 paths, the form ReportShowsDone compares
    // against.
    for (const std::wstring& file : WrittenFiles(job.Command()))
        planned.outputs.push_back(ToUtf8(file));
    const auto stateOf = [](const std::string& path) -> std::optional<FileState> {
        // A path that fails to convert becomes an empty path, whose missing stamp reads as no
        // state.
        const std::optional<kavrel::FileStamp> stamp = kavrel::StampOf(WideFromBytes(CP_UTF8, path).value_or(L""));
        return stamp ? std::optional<FileState>(FileState{stamp->bytes, stamp->modified}) : std::nullopt;
    };
    return ReportShowsDone(ReadText(job.ReportPath()), planned, stateOf);
}

FileResult Batch::DecodeOne(const PlannedInput& input, size_t number) {
    FileResult result;
    result.input = ToUtf8(input.given);
    result.drc = options.drc;
    const std::unique_ptr<DecodeJob> job = MakeJob(input, result);
    if (!job)
        return result;
    // The done check comes before ReserveSpace, so a skipped file never counts against the
    // volume's space.
    if (options.skipDone && AlreadyDone(*job))
        return Skipped(*job, result);
    if (const std::wstring refusal = ReserveSpace(*job, number); !refusal.empty())
        return Fail(result, ToUtf8(refusal));
    job->Run(EventsFor(number, result.input));
    // Space is released whatever the outcome; a refused job was never registered.
    ReleaseSpace(number);
    if (job->Succeeded())
        OnProgress(number, 100);
    return ResultOf(*job, result);
}

std::unique_ptr<DecodeJob> Batch::MakeJob(const PlannedInput& input, FileResult& result) const {
    std::wstring failure;
    const InputChoice choice = InspectInput(input.path, tables, failure);
    // Each stage that refuses fails `result` with its own text and yields no job.
    if (!choice.opened) {
        result = Fail(result, ToUtf8(failure));
        return nullptr;
    }
    if (!choice.decision.accepted()) {
        result = Fail(result, ToUtf8(choice.decision.rejection));
        return nullptr;
    }
    result.kind = InputKindName(choice.decision.kind);

    const LayoutTable& table = tables.Of(choice.decision.family);
    std::string notOffered;
    const std::optional<size_t> layoutIndex = ChosenLayout(choice.decision.offer, table, notOffered);
    if (!layoutIndex) {
        result = Fail(result, notOffered);
        return nullptr;
    }
    result.layout = table[*layoutIndex].label;
    result.bits = options.bits;
    result.drcApplied = DrcApplied(choice.decision.kind, options.drc);
    result.rf64 = options.rf64;

    // The batch options then override what the inspected choice would use.
    JobChoice jobChoice = JobChoiceOf(input.path, choice, table, *layoutIndex);
    jobChoice.bits = options.bits;
    jobChoice.outputPath = input.outputPath;
    jobChoice.drc = options.drc;
    jobChoice.rf64 = options.rf64;
    jobChoice.toolCommand = launcher.command;
    jobChoice.pluginPrefix = launcher.prefix;
    PreparedJob prepared = PrepareJobUnmeasured(jobChoice);
    if (!prepared.Ready()) {
        result = Fail(result, ToUtf8(prepared.refusal));
        return nullptr;
    }
    return std::make_unique<DecodeJob>(std::move(prepared.snapshot));
}

std::optional<size_t> Batch::ChosenLayout(const LayoutOffer& offer, const LayoutTable& table,
                                          std::string& notOffered) const {
    // Without --layout the offer's own preselection is used as it stands.
    if (options.layout.empty())
        return offer.selected;
    // Only the first `offer.count` entries, capped at the table's size, are offered. For example,
    // with a count of 3 and 5 entries, a label matching entry 4 is refused.
    const auto offered = table.begin() + static_cast<std::ptrdiff_t>(std::min(offer.count, table.size()));
    const auto found =
        std::find_if(table.begin(), offered, [&](const LayoutEntry& entry) { return entry.label == options.layout; });
    if (found == offered) {
        notOffered = "Layout " + options.layout +
                     " is not offered for this input; offered: " + LayoutLabels(table, offer.count) + ".";
        return std::nullopt;
    }
    return static_cast<size_t>(found - table.begin());
}

FileResult Batch::Skipped(const DecodeJob& job, FileResult result) {
    result.status = FileStatus::Skipped;
    result.message = "Already done: its report and outputs are there.";
    result.reportPath = ToUtf8(job.ReportPath());
    // The page path is given only when the page exists.
    if (kavrel::PathExists(job.PagePath()))
        result.pagePath = ToUtf8(job.PagePath());
    for (const std::wstring& file : WrittenFiles(job.Command()))
        result.outputs.push_back(ToUtf8(file));
    return result;
}

std::wstring Batch::ReserveSpace(DecodeJob& job, size_t number) {
    // The space check and the registration are one step, so two files starting at once both count the other.
    std::lock_guard<std::mutex> lock(jobMutex);
    const JobSnapshot& snapshot = job.Snapshot();
    // The job's estimate is taken from its settings and timing; its percent starts at 0.
    Running own{&job, VolumeOf(snapshot.settings.outputPath), EstimateOutputBytes(snapshot.settings, snapshot.timing),
                0};
    uint64_t coming = 0;
    for (const auto& [other, file] : running) {
        if (!own.volume.empty() && file.volume == own.volume)
            coming += file.estimate / 100 * static_cast<uint64_t>(100 - std::clamp(file.percent, 0, 100));
    }
    const std::wstring refusal = RefuseForSpace(snapshot, coming);
    // Only a job that fits is registered, so only a registered job is stopped by Interrupt or
    // counted by later jobs.
    if (refusal.empty())
        running[number] = own;
    // Ctrl+C between the check in Run and the registration finds no job; this catches it.
    if (interrupted)
        job.Stop();
    return refusal;
}

void Batch::ReleaseSpace(size_t number) {
    std::lock_guard<std::mutex> lock(jobMutex);
    // Erasing a number that was never registered does nothing.
    running.erase(number);
}

JobEvents Batch::EventsFor(size_t number, const std::string& name) {
    JobEvents events;
    // The mutable flag is per file, so the note about estimated progress is said at most once for
    // each file.
    events.progress = [this, number, name, saidEstimated = false](int percent, bool estimated) mutable {
        if (estimated && !saidEstimated) {
            saidEstimated = true;
            Say(name + ": progress estimated from the file size\n");
        }
        // The runner's "100" comes when the launcher has ended, whichever way: only a success fills the bar.
        if (percent < 100)
            OnProgress(number, percent);
    };
    // Taking the stream out of a container gets one line; the bar is the launcher's.
    events.phase = [this, name](JobPhase phase) {
        if (phase == JobPhase::Extracting)
            Say(name + ": taking the audio stream out of its container\n");
    };
    return events;
}

FileResult Batch::ResultOf(const DecodeJob& job, FileResult result) {
    result.elapsedSeconds = job.ElapsedSeconds();
    for (const std::wstring& file : job.FilesNotWritten())
        result.notWritten.push_back(ToUtf8(file));
    const std::string filesNote = ToUtf8(job.FilesNote());
    // A stop is checked first, so a job ended by Ctrl+C reads as aborted, not failed.
    if (!job.Succeeded() && job.StopRequested()) {
        result.status = FileStatus::Aborted;
        const std::string incomplete = ToUtf8(job.IncompleteNote());
        result.message = "Aborted by Ctrl+C" + (incomplete.empty() ? std::string(".") : "; " + incomplete + ".");
        return result;
    }
    const CompletionMessage completion = job.Completion();
    if (!job.Succeeded())
        return Fail(result, ToUtf8(completion.text) + (filesNote.empty() ? "" : "\n" + filesNote));
    result.status = FileStatus::Succeeded;
    result.message = ToUtf8(completion.text);
    if (!job.HeaderPatchError().empty())
        result.message += " " + ToUtf8(job.HeaderPatchError());
    if (job.Figures())
        result.verification = VerificationSummary(*job.Figures());
    // A late error replaces the verification summary rather than adding to it.
    if (!job.LateError().empty())
        result.verification = ToUtf8(job.LateError());
    if (!filesNote.empty())
        result.verification += (result.verification.empty() ? "" : "; ") + filesNote;
    result.reportError = ToUtf8(job.ReportError());
    // Report and page paths are given only when they were written; a report error is carried
    // either way.
    if (job.ReportWritten())
        result.reportPath = ToUtf8(job.ReportPath());
    if (job.PageWritten())
        result.pagePath = ToUtf8(job.PagePath());
    for (const std::wstring& file : WrittenFiles(job.Command()))
        result.outputs.push_back(ToUtf8(file));
    return result;
}

void Batch::Interrupt() {
    // The flag is set before the lock, so a job that registers afterwards sees it in ReserveSpace
    // and stops itself.
    interrupted = true;
    std::lock_guard<std::mutex> lock(jobMutex);
    for (auto& [number, file] : running)
        file.job->Stop();
}

ExpandedInputs ExpandInputs(const std::vector<std::wstring>& inputs) {
    ExpandedInputs expanded;
    for (const std::wstring& input : inputs) {
        if (!HasPattern(input)) {
            expanded.inputs.push_back(input);
            continue;
        }
        const std::wstring folder = kavrel::FolderOf(input);
        // Matches are names within the folder, so the folder is prefixed to each kept one.
        const std::vector<std::wstring> names = kavrel::FileNamesMatching(input);
        std::vector<std::wstring> folded(names.size());
        // Folded names are compared the way the file system compares them; `written` is indexed
        // like `names`.
        std::transform(names.begin(), names.end(), folded.begin(), FoldCase);
        const std::vector<bool> written = WrittenForOthers(folded);
        std::vector<std::wstring> matches;
        for (size_t i = 0; i < names.size(); ++i) {
            if (!written[i])
                matches.push_back(folder + names[i]);
        }
        // Only a nonzero count is recorded.
        if (const size_t leftOut = names.size() - matches.size())
            expanded.leftOut.emplace_back(input, leftOut);
        std::sort(matches.begin(), matches.end());
        // A pattern that matched nothing is kept so that PlanInputs fails it; one whose matches
        // were all left out adds nothing.
        if (names.empty())
            matches.push_back(input);
        expanded.inputs.insert(expanded.inputs.end(), matches.begin(), matches.end());
    }
    return expanded;
}
