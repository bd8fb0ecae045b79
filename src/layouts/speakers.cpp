#include "layouts/speakers.h"

#include <algorithm>
#include <utility>

namespace {

struct Speaker {
    const char* name;
    int channel; // FFmpeg's AVChannel
    std::optional<SpeakerPlace> place;
};

// The places are the positions libebur128's channel map names (EBUR128_Mp110 is M+110), which the loudness weights
// follow: a layout's sides stand at M+/-110 as in 5.1 (a 7.1's at M+/-90 weigh the same), its rears at M+/-135, its
// wides at M+/-60, and the heights at U+/-45 front, U+/-90 middle and U+/-135 rear.
const Speaker kSpeakers[] = {
    {"L", 0, SpeakerPlace{'M', 30}},     {"R", 1, SpeakerPlace{'M', -30}},
    {"C", 2, SpeakerPlace{'M', 0}},      {"LFE", 3, std::nullopt},
    {"Ls", 9, SpeakerPlace{'M', 110}},   {"Rs", 10, SpeakerPlace{'M', -110}},
    {"Lrs", 4, SpeakerPlace{'M', 135}},  {"Rrs", 5, SpeakerPlace{'M', -135}},
    {"Lw", 31, SpeakerPlace{'M', 60}},   {"Rw", 32, SpeakerPlace{'M', -60}},
    {"Ltf", 12, SpeakerPlace{'U', 45}},  {"Rtf", 14, SpeakerPlace{'U', -45}},
    {"Ltm", 36, SpeakerPlace{'U', 90}},  {"Rtm", 37, SpeakerPlace{'U', -90}},
    {"Ltr", 15, SpeakerPlace{'U', 135}}, {"Rtr", 17, SpeakerPlace{'U', -135}},
};

const Speaker* Find(const std::string& name) {
    for (const Speaker& speaker : kSpeakers)
        if (name == speaker.name)
            return &speaker;
    return nullptr;
}

} // namespace

int SpeakerOfName(const std::string& name) {
    const Speaker* speaker = Find(name);
    return speaker ? speaker->channel : -1;
}

std::optional<SpeakerPlace> SpeakerPlaceOfName(const std::string& name) {
    const Speaker* speaker = Find(name);
    return speaker ? speaker->place : std::nullopt;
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
