#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "verify/figures.h"
#include "verify/measuring_plan.h"

// Called with the share of the bytes to read that measuring has read, 0 to 100, each time it grows by a percent.
using MeasuringProgress = std::function<void(int percent)>;

// Streams every file the job wrote (and, where FFmpeg can decode the input to the same speakers, the input) through
// the level meters and applies the rules; otherwise reads the input's packets for its length. Every open and read
// ends once `stop` is set, and then nothing is returned: figures of a stopped measuring are never reported.
std::optional<VerificationReport> MeasureOutputs(const MeasuringPlan& plan, const std::atomic<bool>& stop,
                                                 const MeasuringProgress& progress = {});
