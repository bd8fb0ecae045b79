/*
 * Gathers into a MeasuringPlan what measuring needs from a job: the input and its timing, the
 * layout's channel names, the sample size, and the files the command writes. The RF64 file and its
 * expected mask are filled in only when the job writes RF64.
 */
#include "job/plan_measuring.h"

#include "job/rf64_mask.h"

MeasuringPlan PlanMeasuring(const JobSnapshot& snapshot, const PipelineCommand& command) {
    const JobSettings& settings = snapshot.settings;
    MeasuringPlan plan;
    plan.inputPath = settings.inputPath;
    plan.kind = settings.kind;
    plan.inputChannelMask = snapshot.inputChannelMask;
    plan.inputSeconds = snapshot.timing.KnownLength();
    // Filled in whether or not the length is known, so measuring also has the duration that may be
    // only a lower bound.
    plan.inputSecondsAtLeast = snapshot.timing.durationSeconds;
    plan.drcApplied = DrcApplied(settings.kind, settings.drcEnabled);
    plan.bits = settings.bits;
    plan.channelNames = settings.layout.names;
    if (settings.rf64Enabled) {
        plan.rf64File = command.rf64OutputPath;
        // The header check expects what the patch writes, for the layout's channel count.
        plan.rf64Mask = ChannelMaskToWrite(settings.kind, snapshot.inputChannelMask,
                                           static_cast<unsigned>(plan.channelNames.size()));
    }
    for (const ChannelFile& file : command.channelFiles)
        plan.monoFiles.push_back({file.path, file.channel});
    return plan;
}
