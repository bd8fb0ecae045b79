#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The job a batch is about to run, as its report would describe it once done; texts in UTF-8.
struct PlannedJob {
    std::string layout;
    int bits = 0;
    bool drc = false;
    bool rf64 = false;
    uint64_t inputBytes = 0;
    std::string inputModified;
    std::vector<std::string> outputs; // the files it writes, in the order the report lists them
};

// A file's size and last write, as a report records them.
struct FileState {
    uint64_t bytes = 0;
    std::string modified;
};
// The state of the file at a path, nothing when it is not there.
using StateOfFile = std::function<std::optional<FileState>(const std::string& path)>;

// True when `reportText` is the report of this very job on this very input, complete and measured, and every file it
// wrote is still there with the size and last write the report lists; anything unreadable or missing means the job is
// not done.
bool ReportShowsDone(const std::string& reportText, const PlannedJob& job, const StateOfFile& stateOf);
