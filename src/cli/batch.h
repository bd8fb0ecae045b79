#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch_board.h"
#include "cli/console.h"
#include "cli/live_lines.h"
#include "cli/summary.h"
#include "inspection/input_rules.h"
#include "job/decode_job.h"
#include "job/launcher_location.h"

// One input of a batch once the command line has been read: the whole path and the output it is given, or why it
// is left out before anything runs.
struct PlannedInput {
    std::wstring given; // as typed, or as a pattern matched it
    std::wstring path;
    std::wstring outputPath; // "movie.wavs": every file the job writes is named from it
    std::string failure;
    std::string sameFile; // set for a file named again: skipped without failing the batch
};

// Gives each input its output; of inputs that would write the same files (one base name in one folder, or one file
// named twice), the first goes on and the later ones are left out with a text naming it: a failure, or for the same
// file named again a skip. A pattern that matched nothing is left out as a failure.
std::vector<PlannedInput> PlanInputs(const std::vector<std::wstring>& inputs, const std::wstring& outFolder);

// Decodes the files of one batch with the window's job core, up to --jobs at once, each with its own launcher.
class Batch {
public:
    Batch(const CliOptions& options, LauncherLocation launcher, const LayoutTableSet& tables,
          const ConsoleStream& progress);

    // Runs the batch to its end; the results in the order of `inputs`, whatever order the files ended in.
    std::vector<FileResult> Run(const std::vector<PlannedInput>& inputs);

    // Any thread (the console's control handler): ends every launcher of the batch at once; no further file starts.
    void Interrupt();
    bool Interrupted() const { return interrupted; }

private:
    struct Running {
        DecodeJob* job = nullptr;
        std::wstring volume;
        uint64_t estimate = 0; // bytes the job's files will take
        int percent = 0;
    };

    // One file from its inspection to its result; each step below is one of its stages.
    FileResult DecodeOne(const PlannedInput& input, size_t number);
    // The job the window would make of the input with this batch's options; null, with `result` failed, when there
    // is none.
    std::unique_ptr<DecodeJob> MakeJob(const PlannedInput& input, FileResult& result) const;
    // The table index of --layout, or of the layout the window preselects; nothing when --layout is not offered.
    std::optional<size_t> ChosenLayout(const LayoutOffer& offer, const LayoutTable& table,
                                       std::string& notOffered) const;
    static FileResult Skipped(const DecodeJob& job, FileResult result);
    // Checks the job's space against what the files running on its volume will still write and counts it among
    // them; the refusal when it does not fit.
    std::wstring ReserveSpace(DecodeJob& job, size_t number);
    void ReleaseSpace(size_t number);
    // The job's progress and phases, told on the console under `name`.
    JobEvents EventsFor(size_t number, const std::string& name);
    static FileResult ResultOf(const DecodeJob& job, FileResult result);
    static FileResult Fail(FileResult result, const std::string& reason);
    void Finish(size_t number, const FileResult& result);
    bool AlreadyDone(const DecodeJob& job) const;
    void Say(const std::string& text);
    void Show(std::optional<std::string> text, bool force = false);
    void OnProgress(size_t number, int percent);
    double Seconds() const;

    const CliOptions& options;
    LauncherLocation launcher;
    const LayoutTableSet& tables;
    const ConsoleStream& progress;
    size_t count = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    std::atomic<bool> interrupted{false};
    // Guards `running`: jobs are started, counted for space and stopped under it.
    std::mutex jobMutex;
    std::map<size_t, Running> running;

    // Guards the console: one writer at a time, whichever file it tells of.
    std::mutex outputMutex;
    BatchBoard board{0, false};
    LiveLines live;
};

// A name with * or ? in its last part; left after ExpandInputs, it matched nothing.
bool HasPattern(const std::wstring& path);
constexpr char kNoMatchText[] = "No file matches this name.";

// The inputs a command line names: a name with * or ? becomes the matching files of its folder, sorted, without the
// files this program wrote for the others it matches; a pattern that matches nothing stays as it is, and is left out
// by PlanInputs. A name without * or ? is always kept.
struct ExpandedInputs {
    std::vector<std::wstring> inputs;
    // Each pattern that matched files written for its other matches, and how many it left out.
    std::vector<std::pair<std::wstring, size_t>> leftOut;
};
ExpandedInputs ExpandInputs(const std::vector<std::wstring>& inputs);
