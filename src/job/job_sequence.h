#pragma once

#include <functional>

#include "framework/shell.h"
#include "job/decode_job.h"
#include "job/job_verification.h"

// What a front end does at the two points where a job hands over: both calls come from the thread that runs the job.
struct JobSequenceSteps {
    // An input in a container: how far taking its audio stream out has come, before the launcher starts.
    ExtractionProgress extracting;
    // The launcher has ended: show its result. The RF64 patch follows once this returns.
    std::function<void()> finished;
    // A successful job's files have been measured and its report written; not called once the job is aborted.
    std::function<void(const JobVerification&)> verified;
};

// One job from the launcher's start to its report, the same for the page's worker and the console program: run,
// result, RF64 header, verification. An aborted job's files are neither patched nor measured, so a file the
// launcher left half-written never gets a finished header or a report.
// Returns what became of the RF64 header (NotRequested for an aborted job).
Rf64Patch RunJobSequence(DecodeJob& job, const kavrel::OutputCallback& output, const JobSequenceSteps& steps);
