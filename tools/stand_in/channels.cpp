#include "channels.h"

#include <algorithm>
#include <utility>

#include "layouts/speakers.h"

namespace stand_in {

Speaker SpeakerForName(const std::string& name) {
    return static_cast<Speaker>(SpeakerOfName(name));
}

std::vector<int> MapChannels(const std::vector<int>& sourceSpeakers, const std::vector<std::string>& names) {
    std::vector<int> map;
    for (const auto& name : names) {
        const Speaker speaker = SpeakerForName(name);
        const auto found = std::find(sourceSpeakers.begin(), sourceSpeakers.end(), static_cast<int>(speaker));
        map.push_back(speaker == kUnknownSpeaker || found == sourceSpeakers.end()
                          ? -1
                          : static_cast<int>(found - sourceSpeakers.begin()));
    }
    return map;
}

std::vector<size_t> WavOrder(const std::vector<std::string>& names) {
    return WavChannelOrder(names);
}

uint64_t SpeakerMask(const std::vector<std::string>& names) {
    return SpeakerMaskOf(names);
}

} // namespace stand_in
