#pragma once

#include <string>

#include "verify/figures.h"
#include "verify/report.h"

// The report as a page to look at: one self-contained HTML file in UTF-8 (inline CSS and SVG, no script, nothing
// fetched) with the verdict first, then the job, loudness, true peak and dialnorm, a table of the channels in layout
// order and pictures of each channel's level and of the short-term loudness over time. What was not measured is
// said so, and every text from outside (paths, names, the command) is escaped.
std::string ReportPageHtml(const JobDescription& job, const VerificationReport& report);
