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

// Amplitude gains, one row per written name, one column per decoded speaker, as a renderer spreads a decode over the
// written layout:
//  - a written speaker the decode has takes it whole;
//  - a decoded speaker the written layout lacks goes at -3 dB into the nearest written speakers, as the standard
//    downmix takes the centre and the surrounds into the fronts (the LFE only into an LFE);
//  - a written speaker that nothing reaches so far takes the nearest decoded speakers, each at the square root of
//    its share, -6 dB at ear level and -9 dB for a height.
// A decoded speaker that no layout names (a back centre) goes nowhere.
std::vector<std::vector<double>> MixMatrix(const std::vector<int>& decodedSpeakers,
                                           const std::vector<std::string>& written);

// Indexes into `names` in WAV order (ascending speaker), the order a multichannel file must hold them in.
std::vector<size_t> WavOrder(const std::vector<std::string>& names);

// One bit per speaker of these names, as FFmpeg's native channel masks count them.
uint64_t SpeakerMask(const std::vector<std::string>& names);

} // namespace stand_in
