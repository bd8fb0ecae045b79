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

// Where one speaker's sound goes among `targets`: the target of the same name, else the ear-level target nearest its
// place (a height counts at the place below it), or the two equally near, sharing it. The LFE goes to an LFE only.
// `share` is the part of the speaker's power each target takes; nothing when no target fits.
struct FoldShare {
    std::size_t target = 0;
    double share = 1;
};
std::vector<FoldShare> NearestSpeakers(const std::string& name, const std::vector<std::string>& targets);

// How a written layout and the input's speakers are compared: both folded onto the ear-level speakers (and the LFE)
// of the side with fewer of them, the input's on a tie.
//  - A written speaker is folded as a renderer spreads sound: its whole power to the nearest target, or half to
//    each of two equally near.
//  - An input speaker that the targets lack comes in at -3 dB into the nearest target, or into each of two equally
//    near, as the standard downmix takes the centre and the surrounds into the fronts.
struct FoldMember {
    std::size_t index = 0; // into the written names, or into the input's
    double power = 1;      // the part of its power that counts
};
struct FoldGroup {
    std::string speaker;             // the target
    std::vector<FoldMember> written; // none when nothing written lands here
    std::vector<FoldMember> input;   // none when the input has nothing here
    // Only the written speaker of the target's own name, whole, against the input's own, whole.
    bool OneToOne() const;
};
std::vector<FoldGroup> FoldDown(const std::vector<std::string>& written, const std::vector<std::string>& input);

// The speaker names of a WAV speaker mask, in WAV order; bits no layout name stands for are left out.
std::vector<std::string> SpeakerNamesOfMask(uint64_t mask);
