#pragma once

#include "verify/figures.h"
#include "verify/report.h"

// A made-up but realistic job for the report page's demo and browser test: an E-AC-3 Atmos film decoded to 7.1.4 as
// twelve WAV files, two hours long, with the centre silent for a few seconds and the right top rear channel late by
// a steady offset. The warnings and the summary are those the verification rules write for it.
struct SampleReport {
    JobDescription job;
    VerificationReport report;
};

SampleReport MakeSampleReport();
