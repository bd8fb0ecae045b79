#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The speaker a layout channel name ("Ls", "Ltf", ...) stands for, numbered as FFmpeg's AVChannel (whose low values
// are also the WAV speaker-mask bits); -1 for a name that is no speaker.
int SpeakerOfName(const std::string& name);

// Indexes into `names` in WAV order (ascending speaker), the order a multichannel file holds them in.
std::vector<std::size_t> WavChannelOrder(const std::vector<std::string>& names);

// One bit per speaker of these names.
uint64_t SpeakerMaskOf(const std::vector<std::string>& names);
