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

// A file's size, nothing when it is not there.
using SizeOfFile = std::function<std::optional<uint64_t>(const std::string& path)>;

// True when `reportText` is the report of this very job on this very input, complete and measured, and every file it
// wrote is still there with the size the report lists; anything unreadable or missing means the job is not done.
bool ReportShowsDone(const std::string& reportText, const PlannedJob& job, const SizeOfFile& sizeOf);
