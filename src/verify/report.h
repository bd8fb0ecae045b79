#pragma once

#include <string>

#include "verify/figures.h"

// What the JSON report says about the job itself; texts in UTF-8.
struct JobDescription {
    std::string input;
    std::string kind;
    std::string layout;
    int bits = 0;
    bool drc = false;
    bool rf64 = false;
    std::string command;
    double elapsedSeconds = 0;
    std::string headerPatchError; // why the RF64 header kept the launcher's channel mask; empty when it did not
};

// The report file's text: an object with the job, the per-channel figures, the warnings and the summary. Levels of
// digital silence are null. Without figures (measuring was stopped) it holds the job alone with "measured": false, so
// it never claims figures nobody measured.
std::string VerificationJson(const JobDescription& job, const VerificationReport* figures);
