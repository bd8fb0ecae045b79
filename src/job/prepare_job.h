#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "job/job_snapshot.h"
#include "job/refusals.h"

// What the user chose turned into a job: a refusal in words for a message box, or the job's snapshot.
struct PreparedJob {
    std::wstring refusal;
    JobSnapshot snapshot;

    bool Ready() const { return refusal.empty(); }
};

// The one way both programs make a job of a choice: the checks of RefuseJob, the output made an absolute, normalised
// path, then the space check on the output folder's volume.
PreparedJob PrepareJob(const JobChoice& choice);

// A refusal text when the job's estimated output does not fit the free space of its output folder's volume; empty
// when it fits or the free space cannot be read (the launcher then reports a full disk itself).
std::wstring RefuseForSpace(const JobSnapshot& snapshot);

// Free bytes for this user on the volume of the folder `outputPath` is in.
std::optional<uint64_t> FreeBytesFor(const std::wstring& outputPath);
