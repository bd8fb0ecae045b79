#include "cli/resume.h"

#include <algorithm>
#include <cctype>

#include "verify/report.h"

namespace {

// Windows compares names without regard to case; a path typed in other capitals names the same file.
bool SamePath(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool OutputsAreIntact(const std::vector<JobDescription::Output>& outputs, const PlannedJob& job,
                      const StateOfFile& stateOf) {
    if (outputs.size() != job.outputs.size())
        return false;
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!SamePath(outputs[i].file, job.outputs[i]))
            return false;
        // Rewritten at the same size, by another job that failed say, the file is no longer the one reported.
        const std::optional<FileState> state = stateOf(job.outputs[i]);
        if (!state || state->bytes != outputs[i].bytes || outputs[i].modified.empty() ||
            state->modified != outputs[i].modified)
            return false;
    }
    return true;
}

} // namespace

bool ReportShowsDone(const std::string& reportText, const PlannedJob& job, const StateOfFile& stateOf) {
    const std::optional<ReportedJob> report = ReadReport(reportText);
    // Only a complete job leaves a report; one whose measuring was cut short was not measured.
    if (!report || !report->measured)
        return false;
    const JobDescription& done = report->job;
    return done.layout == job.layout && done.bits == job.bits && done.drc == job.drc && done.rf64 == job.rf64 &&
           done.inputBytes == job.inputBytes && !job.inputModified.empty() && done.inputModified == job.inputModified &&
           OutputsAreIntact(done.outputs, job, stateOf);
}
