/*
 * Runs the job and reports its end, then patches the RF64 header unless it was aborted. Only a
 * successful job is verified, and the verification is handed over only if no abort came during
 * measuring.
 */
#include "job/job_sequence.h"

Rf64Patch RunJobSequence(DecodeJob& job, const kavrel::OutputCallback& output, const JobSequenceSteps& steps) {
    job.Run(output, steps.extracting);
    if (steps.finished)
        steps.finished();
    if (job.Aborted())
        return Rf64Patch::NotRequested;
    const Rf64Patch patch = job.PatchRf64Header();
    if (!job.Succeeded())
        return patch;
    const JobVerification verification = VerifyJob(job);
    if (!job.Aborted() && steps.verified)
        steps.verified(verification);
    return patch;
}
