#include "channels.h"

#include <algorithm>
#include <utility>

namespace stand_in {

Speaker SpeakerForName(const std::string& name) {
    static const std::pair<const char*, Speaker> table[] = {
        {"L", kFrontLeft},     {"R", kFrontRight},     {"C", kFrontCenter},    {"LFE", kLowFrequency},
        {"Ls", kSideLeft},     {"Rs", kSideRight},     {"Lrs", kBackLeft},     {"Rrs", kBackRight},
        {"Lw", kWideLeft},     {"Rw", kWideRight},     {"Ltf", kTopFrontLeft}, {"Rtf", kTopFrontRight},
        {"Ltm", kTopSideLeft}, {"Rtm", kTopSideRight}, {"Ltr", kTopBackLeft},  {"Rtr", kTopBackRight},
    };
    for (const auto& [text, speaker] : table)
        if (name == text)
            return speaker;
    return kUnknownSpeaker;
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
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return SpeakerForName(names[a]) < SpeakerForName(names[b]); });
    return order;
}

uint64_t SpeakerMask(const std::vector<std::string>& names) {
    uint64_t mask = 0;
    for (const auto& name : names) {
        const Speaker speaker = SpeakerForName(name);
        if (speaker != kUnknownSpeaker)
            mask |= uint64_t{1} << speaker;
    }
    return mask;
}

} // namespace stand_in
