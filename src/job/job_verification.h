#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/decode_job.h"
#include "job/verification.h"

// What the worker measured after a successful job, and where it wrote the report.
struct JobVerification {
    VerificationReport report;
    std::wstring reportPath;
    bool reportWritten = false;
};

// Worker thread, after the completion step of a successful job: streams every written file (and, where FFmpeg can
// decode the input to the same speakers, the input) through the level meters, applies the rules and writes
// `<output base>.report.json`. Stops early, with what it has, once the job is aborted.
JobVerification VerifyJob(const DecodeJob& job);

// The measuring alone, on any list of files: each channel file of a per-channel job, or one RF64 file.
VerificationReport MeasureOutputs(const JobSnapshot& snapshot, const PipelineCommand& command,
                                  const std::function<bool()>& stopped);

// A refusal text when the job's estimated output does not fit the free space of its output folder's volume; empty
// when it fits or the free space cannot be read (the launcher then reports a full disk itself).
std::wstring RefuseForSpace(const JobSnapshot& snapshot);

// Free bytes for this user on the volume of the folder `outputPath` is in.
std::optional<uint64_t> FreeBytesFor(const std::wstring& outputPath);
