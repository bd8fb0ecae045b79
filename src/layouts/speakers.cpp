/*
 * Maps layout channel names to FFmpeg channel numbers and room places through one table. On that
 * table it builds a layout's WAV channel order and speaker mask, and the fold that compares two
 * sets of speakers. FoldDown chooses targets from the side with fewer ear-level speakers, then
 * asks NearestSpeakers where each written and each input speaker lands. Written speakers are
 * weighted by their share, input speakers by 1 or half power.
 */
#include "layouts/speakers.h"

#include <algorithm>
#include <cstdlib>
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

// Exact, case-sensitive match of the whole name.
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
    // A stable sort by speaker number, so names with the same number keep their order, and unknown
    // names (-1) come first. Example: "Ls", "L", "X" map to 9, 0, -1 and give the order 2, 1, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return SpeakerOfName(names[a]) < SpeakerOfName(names[b]); });
    return order;
}

uint64_t SpeakerMaskOf(const std::vector<std::string>& names) {
    uint64_t mask = 0;
    for (const auto& name : names) {
        const int speaker = SpeakerOfName(name);
        // Unknown names are skipped, and a repeated name sets its bit only once.
        if (speaker >= 0)
            mask |= uint64_t{1} << speaker;
    }
    return mask;
}

namespace {

// Degrees between two azimuths, the short way round.
int AngleBetween(int a, int b) {
    // Example: 135 and -135 differ by 270, so the short way is 90.
    const int difference = std::abs(a - b) % 360;
    return std::min(difference, 360 - difference);
}

bool IsEarLevel(const std::string& name) {
    const auto place = SpeakerPlaceOfName(name);
    return place && place->layer == 'M';
}

size_t EarLevelCount(const std::vector<std::string>& names) {
    // The LFE and unknown names have no 'M' place and are not counted.
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), IsEarLevel));
}

// The standard downmix takes a speaker into another at -3 dB, half its power.
constexpr double kDownmixShare = 0.5;

} // namespace

std::vector<FoldShare> NearestSpeakers(const std::string& name, const std::vector<std::string>& targets) {
    // A target of the same name takes the whole power, even when it is a height or the LFE.
    for (size_t t = 0; t < targets.size(); ++t)
        if (targets[t] == name)
            return {{t, 1}};
    const auto place = SpeakerPlaceOfName(name);
    if (!place)
        return {};
    int nearest = 360;
    std::vector<size_t> found;
    for (size_t t = 0; t < targets.size(); ++t) {
        const auto target = SpeakerPlaceOfName(targets[t]);
        // Only ear-level targets are candidates, but the speaker's own layer is ignored, so a
        // height is matched by azimuth alone.
        if (!target || target->layer != 'M')
            continue;
        const int angle = AngleBetween(place->azimuth, target->azimuth);
        // A nearer target restarts the list, and an equally near one joins it. Example: C at 0
        // against L at 30 and R at -30 gets both, each with share 0.5. Ltm at 90 against L and Ls
        // gets Ls alone (20 degrees against 60).
        if (angle < nearest)
            found.clear();
        if (angle <= nearest) {
            nearest = angle;
            found.push_back(t);
        }
    }
    std::vector<FoldShare> shares;
    for (size_t t : found)
        shares.push_back({t, 1.0 / static_cast<double>(found.size())});
    return shares;
}

bool FoldGroup::OneToOne() const {
    return written.size() == 1 && input.size() == 1 && written[0].power == 1 && input[0].power == 1;
}

std::vector<FoldGroup> FoldDown(const std::vector<std::string>& written, const std::vector<std::string>& input) {
    // The test is a strict <, so on equal counts the input is the side whose speakers become
    // targets.
    const std::vector<std::string>& smaller = EarLevelCount(written) < EarLevelCount(input) ? written : input;
    // The LFE is a target only when both sides have one.
    const bool lfe = std::count(written.begin(), written.end(), "LFE") && std::count(input.begin(), input.end(), "LFE");
    std::vector<std::string> targets;
    for (const auto& name : smaller)
        if (IsEarLevel(name) || (name == "LFE" && lfe))
            targets.push_back(name);
    std::vector<FoldGroup> groups(targets.size());
    for (size_t t = 0; t < targets.size(); ++t)
        groups[t].speaker = targets[t];
    for (size_t w = 0; w < written.size(); ++w)
        for (const FoldShare& share : NearestSpeakers(written[w], targets))
            groups[share.target].written.push_back({w, share.share});
    for (size_t i = 0; i < input.size(); ++i) {
        const bool own = std::count(targets.begin(), targets.end(), input[i]) > 0;
        for (const FoldShare& share : NearestSpeakers(input[i], targets))
            groups[share.target].input.push_back({i, own ? 1 : kDownmixShare});
    }
    return groups;
}

std::vector<std::string> SpeakerNamesOfMask(uint64_t mask) {
    std::vector<std::string> names;
    // The table is not in channel order (Ls is 9, Lrs 4), so the names are sorted into WAV order
    // afterwards; bits that match no table entry are dropped.
    for (const Speaker& speaker : kSpeakers)
        if (mask >> speaker.channel & 1)
            names.push_back(speaker.name);
    const std::vector<size_t> order = WavChannelOrder(names);
    std::vector<std::string> ordered;
    for (size_t i : order)
        ordered.push_back(names[i]);
    return ordered;
}
