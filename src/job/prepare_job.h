#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inspection/input_choice.h"
#include "job/job_snapshot.h"
#include "job/refusals.h"

// What the user chose turned into a job: a refusal in words for a message box, or the job's snapshot.
struct PreparedJob {
    std::wstring refusal;
    JobSnapshot snapshot;

    bool Ready() const { return refusal.empty(); }
};

// What choosing `path` with inspection's `input` and the layout at `layoutIndex` of the table it is offered gives, with
// every row ticked and the Bits box's default; output, options and launcher are the caller's to fill in.
JobChoice JobChoiceOf(const std::wstring& path, const InputChoice& input, const LayoutTable& offered,
                      size_t layoutIndex);

// The one way both programs make a job of a choice: the checks of RefuseJob, the output made an absolute, normalised
// path, a file made and removed in its folder, then the space check on the output folder's volume.
PreparedJob PrepareJob(const JobChoice& choice);

// PrepareJob without the space check, for a caller that checks space for several jobs at once.
PreparedJob PrepareJobUnmeasured(const JobChoice& choice);

// A refusal text, with the system's reason, when no file can be made in the folder of `outputPath`; empty when one
// can.
std::wstring RefuseUnwritableFolder(const std::wstring& outputPath);

// A refusal text when the job's estimated output does not fit the free space of its output folder's volume, less
// `bytesComing` that jobs already running will still write there; empty when it fits or the free space cannot be
// read (the launcher then reports a full disk itself).
std::wstring RefuseForSpace(const JobSnapshot& snapshot, uint64_t bytesComing = 0);

// The volume the folder of `outputPath` is on, as one text for every path that reaches it: its serial number
// ("volume 1A2B3C4D") where the folder is there, else its root ("c:\", "\\server\share\"); empty when Windows
// cannot tell.
std::wstring VolumeOf(const std::wstring& outputPath);

// Free bytes for this user on the volume of the folder `outputPath` is in.
std::optional<uint64_t> FreeBytesFor(const std::wstring& outputPath);
