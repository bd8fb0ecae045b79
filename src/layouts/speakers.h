#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The speaker a layout channel name ("Ls", "Ltf", ...) stands for, numbered as FFmpeg's AVChannel (whose low values
// are also the WAV speaker-mask bits); -1 for a name that is no speaker.
int SpeakerOfName(const std::string& name);

// Where a speaker stands, named as ITU-R BS.2051 names positions: its layer ('M' at ear height, 'U' above) and its
// azimuth in degrees, positive to the left. M+110 is the left surround.
struct SpeakerPlace {
    char layer = 'M';
    int azimuth = 0;
};

// Nothing for the LFE, which has no place in the room, and for a name that is no speaker.
std::optional<SpeakerPlace> SpeakerPlaceOfName(const std::string& name);

// Indexes into `names` in WAV order (ascending speaker), the order a multichannel file holds them in.
std::vector<std::size_t> WavChannelOrder(const std::vector<std::string>& names);

// One bit per speaker of these names.
uint64_t SpeakerMaskOf(const std::vector<std::string>& names);
