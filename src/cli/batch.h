#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/summary.h"
#include "inspection/input_rules.h"
#include "job/decode_job.h"
#include "job/launcher_location.h"

// Decodes the files of one batch one after the other with the window's job core.
class Batch {
public:
    Batch(const CliOptions& options, LauncherLocation launcher, const LayoutTableSet& tables,
          const ConsoleStream& progress);

    // Main thread: inspects, decodes and verifies one file; never throws for a file that fails.
    FileResult DecodeOne(const std::wstring& givenPath, size_t number, size_t count);

    // Any thread (the console's control handler): ends the running launcher, and no further file starts.
    void Interrupt();
    bool Interrupted() const { return interrupted; }

private:
    FileResult Fail(FileResult result, const std::string& reason) const;
    std::wstring OutputPathFor(const std::wstring& inputPath) const;

    const CliOptions& options;
    LauncherLocation launcher;
    const LayoutTableSet& tables;
    const ConsoleStream& progress;
    // Output bases already written by this batch, folded to lower case as the file system compares them.
    std::set<std::wstring> outputBases;

    std::atomic<bool> interrupted{false};
    std::mutex jobMutex;
    DecodeJob* runningJob = nullptr;
};

// The inputs a command line names: a name with * or ? becomes the matching files of its folder, sorted; a pattern
// that matches nothing stays as it is, so that it fails as a missing file.
std::vector<std::wstring> ExpandInputs(const std::vector<std::wstring>& inputs);
