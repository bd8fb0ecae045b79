#include "layouts/speakers.h"

#include <algorithm>
#include <utility>

int SpeakerOfName(const std::string& name) {
    static const std::pair<const char*, int> table[] = {
        {"L", 0},   {"R", 1},   {"C", 2},    {"LFE", 3},  {"Ls", 9},   {"Rs", 10},  {"Lrs", 4},  {"Rrs", 5},
        {"Lw", 31}, {"Rw", 32}, {"Ltf", 12}, {"Rtf", 14}, {"Ltm", 36}, {"Rtm", 37}, {"Ltr", 15}, {"Rtr", 17},
    };
    for (const auto& [text, speaker] : table)
        if (name == text)
            return speaker;
    return -1;
}

std::vector<std::size_t> WavChannelOrder(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return SpeakerOfName(names[a]) < SpeakerOfName(names[b]); });
    return order;
}

uint64_t SpeakerMaskOf(const std::vector<std::string>& names) {
    uint64_t mask = 0;
    for (const auto& name : names) {
        const int speaker = SpeakerOfName(name);
        if (speaker >= 0)
            mask |= uint64_t{1} << speaker;
    }
    return mask;
}
