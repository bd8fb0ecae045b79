/*
 * Builds the gain matrix that spreads decoded speakers over the written layout, and passes WAV
 * channel order and speaker masks through from the layouts code. MixMatrix names each decoded
 * AVChannel number, then fills the matrix in three passes. Direct matches get unity gain. Decoded
 * speakers with no written match fold at -3 dB into their nearest written speakers. Written
 * speakers still empty take the nearest decoded ones.
 */
#include "channels.h"

#include <algorithm>
#include <cmath>

#include "layouts/speakers.h"

namespace stand_in {

namespace {

double Amplitude(double decibels) {
    return std::pow(10.0, decibels / 20.0);
}

// The layout name of an AVChannel, empty for a speaker no layout names.
std::string NameOfSpeaker(int speaker) {
    // A number outside 0–63 has no bit in a 64-bit mask. The unknown speaker, -1, therefore gets
    // an empty name and no gain.
    if (speaker < 0 || speaker >= 64)
        return {};
    // A one-bit mask yields the names for that single speaker; the first is used.
    const std::vector<std::string> names = SpeakerNamesOfMask(uint64_t{1} << speaker);
    return names.empty() ? std::string() : names.front();
}

bool IsHeight(const std::string& name) {
    const auto place = SpeakerPlaceOfName(name);
    return place && place->layer == 'U';
}

} // namespace

std::vector<std::vector<double>> MixMatrix(const std::vector<int>& decodedSpeakers,
                                           const std::vector<std::string>& written) {
    std::vector<std::string> decoded;
    for (int speaker : decodedSpeakers)
        decoded.push_back(NameOfSpeaker(speaker));
    const auto has = [](const std::vector<std::string>& names, const std::string& name) {
        return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
    };
    // Rows are written names, columns are decoded speakers, and every gain starts at zero.
    std::vector<std::vector<double>> gains(written.size(), std::vector<double>(decoded.size(), 0.0));
    for (size_t w = 0; w < written.size(); ++w)
        for (size_t d = 0; d < decoded.size(); ++d)
            if (!written[w].empty() && written[w] == decoded[d])
                gains[w][d] = 1.0;
    // √0.5 ≈ 0.707 is -3.01 dB. It is added with +=, so a written speaker can collect several
    // folded speakers.
    const double downmix = std::sqrt(0.5);
    for (size_t d = 0; d < decoded.size(); ++d)
        if (!decoded[d].empty() && !has(written, decoded[d]))
            for (const FoldShare& share : NearestSpeakers(decoded[d], written))
                gains[share.target][d] += downmix;
    // Upmixing into a speaker that a downmix already fills would count that sound twice (a mono decode as 2.0).
    for (size_t w = 0; w < written.size(); ++w) {
        // Skips rows with no name, and rows that either earlier pass already reached.
        if (written[w].empty() || std::any_of(gains[w].begin(), gains[w].end(), [](double gain) { return gain != 0; }))
            continue;
        // -6 dB is about 0.501 and -9 dB about 0.355.
        const double level = Amplitude(IsHeight(written[w]) ? -9.0 : -6.0);
        for (const FoldShare& share : NearestSpeakers(written[w], decoded))
            gains[w][share.target] = std::sqrt(share.share) * level;
    }
    return gains;
}

std::vector<size_t> WavOrder(const std::vector<std::string>& names) {
    return WavChannelOrder(names);
}

uint64_t SpeakerMask(const std::vector<std::string>& names) {
    return SpeakerMaskOf(names);
}

} // namespace stand_in
