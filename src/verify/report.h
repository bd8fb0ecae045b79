#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify/figures.h"

// The layout of the report this program writes, and the latest it can read. 2: each output's last write.
constexpr int kReportSchema = 2;

// What the JSON report says about the job itself; texts in UTF-8.
struct JobDescription {
    std::string input;
    std::string kind;
    std::string layout;
    int bits = 0;
    bool drc = false;        // as chosen
    bool drcApplied = false; // what the decoder was told
    bool rf64 = false;
    std::string command;
    double elapsedSeconds = 0;
    // The input's size and last write when the job started, so a later run can tell whether it has changed.
    std::optional<uint64_t> inputBytes;
    std::string inputModified;
    // Every file the launcher wrote, with its size once the job was complete.
    struct Output {
        std::string file;
        uint64_t bytes = 0;
        std::string modified; // its last write, as the input's is given; empty when it could not be read

        bool operator==(const Output& other) const {
            return file == other.file && bytes == other.bytes && modified == other.modified;
        }
    };
    std::vector<Output> outputs;
    std::string headerPatchError; // why the RF64 header kept the launcher's channel mask; empty when it did not
    // Files named like the outputs that the job did not write: an earlier job's, left as they were.
    std::vector<std::string> notWritten;

    bool operator==(const JobDescription& other) const;
};

// The report file's text: an object with its schema first, the job, the per-channel figures, the warnings and the
// summary. Levels of digital silence are null. Without figures (measuring was stopped) it holds the job alone with
// "measured": false, so it never claims figures nobody measured.
std::string VerificationJson(const JobDescription& job, const VerificationReport* figures);

// A report read back: the job as it was written, and whether its figures were measured.
struct ReportedJob {
    JobDescription job;
    bool measured = false;
};

// The job of a report's text; nothing when the text is not a report of a schema this program knows, or lacks a field
// of the job or holds one in another type.
std::optional<ReportedJob> ReadReport(const std::string& text);
