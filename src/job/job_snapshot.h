#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/paths.h"

#include "job/command_builder.h"
#include "job/space_check.h"

// What one job takes from the page or the command line when it starts; later changes there do not reach it.
struct JobSnapshot {
    JobSettings settings;
    uint32_t inputChannelMask = 0;
    InputTiming timing;
    // The demuxer inspection read the input with, as FFmpeg names it; for a container the job extracts the audio.
    std::string inputFormat;
    // The input as the job found it; a report that records it tells a later run whether the input has changed.
    std::optional<kavrel::FileStamp> inputStamp;
};
