#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

// Speaker positions numbered as FFmpeg's AVChannel, whose low values are also the WAV speaker-mask bits.
enum Speaker : int {
    kFrontLeft = 0,
    kFrontRight = 1,
    kFrontCenter = 2,
    kLowFrequency = 3,
    kBackLeft = 4,
    kBackRight = 5,
    kSideLeft = 9,
    kSideRight = 10,
    kTopFrontLeft = 12,
    kTopFrontRight = 14,
    kTopBackLeft = 15,
    kTopBackRight = 17,
    kWideLeft = 31,
    kWideRight = 32,
    kTopSideLeft = 36,
    kTopSideRight = 37,
    kUnknownSpeaker = -1,
};

// The speaker a layout channel name ("Ls", "Ltf", ...) stands for.
Speaker SpeakerForName(const std::string& name);

// For each wanted name, the index of the source channel at that speaker, or -1 when the source lacks it.
std::vector<int> MapChannels(const std::vector<int>& sourceSpeakers, const std::vector<std::string>& names);

// Indexes into `names` in WAV order (ascending speaker), the order a multichannel file must hold them in.
std::vector<size_t> WavOrder(const std::vector<std::string>& names);

// One bit per speaker of these names, as FFmpeg's native channel masks count them.
uint64_t SpeakerMask(const std::vector<std::string>& names);

} // namespace stand_in
