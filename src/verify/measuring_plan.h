#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspection/input_kind.h"

// One mono file of a per-channel job and the layout channel it holds.
struct MonoFile {
    std::wstring path;
    std::size_t channel = 0;
};

// What a job hands measuring: the files it writes, how they hold the layout's channels, and the input they are
// compared with.
struct MeasuringPlan {
    std::wstring inputPath; // as the job was given it, a container too: FFmpeg takes its audio out itself
    InputKind kind = InputKind::TrueHdAtmos;
    uint32_t inputChannelMask = 0;
    double inputSeconds = 0;        // the input's length as inspection knew it; 0 when it did not
    double inputSecondsAtLeast = 0; // where it did not: a lower bound, for a bare TrueHD stream from its size
    bool drcApplied = false; // the decoder applies DRC: a gain common to every channel may lie between the levels
    int bits = 0;            // each file's bits per sample as asked; 0 when not checked
    std::vector<std::string> channelNames; // the layout's, in its order
    // The one file that holds every channel of the layout, in WAV order; empty when the job writes mono files.
    std::wstring rf64File;
    // The mask the header patch writes into the RF64 file; nothing when it keeps the launcher's.
    std::optional<uint32_t> rf64Mask;
    std::vector<MonoFile> monoFiles; // in layout order
};
