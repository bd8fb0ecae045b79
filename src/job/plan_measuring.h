#pragma once

#include "job/command_builder.h"
#include "job/job_snapshot.h"
#include "verify/measuring_plan.h"

// What measuring reads of a job that runs `command`: the files it writes, and the input and layout of its snapshot.
MeasuringPlan PlanMeasuring(const JobSnapshot& snapshot, const PipelineCommand& command);
