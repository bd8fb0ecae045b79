// The loudness figures against libebur128's for the same samples: EBU Tech 3341's and 3342's programmes, every speaker
// of the largest layout, true peaks between samples, each integer size and several rates. Native only.
#include "layouts/speakers.h"
#include "verify/loudness.h"
#include "verify/loudness_signals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The position libebur128 names for a speaker's place (EBUR128_Mp110 is M+110); the LFE has none and is left out.
int OracleChannel(const std::string& name) {
    const std::optional<SpeakerPlace> place = SpeakerPlaceOfName(name);
    if (!place)
        return EBUR128_UNUSED;
    static const struct {
        char layer;
        int azimuth;
        int channel;
    } positions[] = {
        {'M', 0, EBUR128_Mp000},    {'M', 30, EBUR128_Mp030},  {'M', -30, EBUR128_Mm030},  {'M', 60, EBUR128_Mp060},
        {'M', -60, EBUR128_Mm060},  {'M', 90, EBUR128_Mp090},  {'M', -90, EBUR128_Mm090},  {'M', 110, EBUR128_Mp110},
        {'M', -110, EBUR128_Mm110}, {'M', 135, EBUR128_Mp135}, {'M', -135, EBUR128_Mm135}, {'M', 180, EBUR128_Mp180},
        {'U', 0, EBUR128_Up000},    {'U', 30, EBUR128_Up030},  {'U', -30, EBUR128_Um030},  {'U', 45, EBUR128_Up045},
        {'U', -45, EBUR128_Um045},  {'U', 90, EBUR128_Up090},  {'U', -90, EBUR128_Um090},  {'U', 110, EBUR128_Up110},
        {'U', -110, EBUR128_Um110}, {'U', 135, EBUR128_Up135}, {'U', -135, EBUR128_Um135}, {'U', 180, EBUR128_Up180},
    };
    for (const auto& position : positions)
        if (position.layer == place->layer && position.azimuth == place->azimuth)
            return position.channel;
    ADD_FAILURE() << name << " stands where libebur128 names no position";
    return EBUR128_UNUSED;
}

struct Reference {
    double integrated = -INFINITY;
    double range = 0;
    double maxMomentary = -INFINITY;
    double maxShortTerm = -INFINITY;
    std::vector<double> shortTerm; // every 1 s from 3 s on
    std::vector<double> truePeaks;
};

struct StateDeleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

// libebur128 fed 100 ms at a time and asked after each block, as a meter shows it; a channel shorter than the others
// goes on as digital silence.
Reference Oracle(const Programme& programme) {
    const unsigned channels = static_cast<unsigned>(programme.channels.size());
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(channels, programme.rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK));
    for (unsigned c = 0; c < channels; ++c)
        ebur128_set_channel(state.get(), c, OracleChannel(programme.names[c]));
    std::size_t frames = 0;
    for (const auto& samples : programme.channels)
        frames = std::max(frames, samples.size());
    const std::size_t block = (programme.rate + 5) / 10;
    Reference reference;
    std::vector<short> shorts(block * channels);
    std::vector<int> ints(block * channels);
    std::vector<double> doubles(block * channels);
    for (std::size_t first = 0, index = 0; first < frames; first += block, ++index) {
        const std::size_t count = std::min(block, frames - first);
        for (unsigned c = 0; c < channels; ++c) {
            const std::vector<double>& samples = programme.channels[c];
            for (std::size_t i = 0, at = c; i < count; ++i, at += channels) {
                const double sample = first + i < samples.size() ? samples[first + i] : 0.0;
                if (programme.bytes == 2)
                    shorts[at] = static_cast<short>(Quantized(sample, 2));
                else if (programme.bytes)
                    ints[at] = static_cast<int>(static_cast<uint32_t>(Quantized(sample, programme.bytes))
                                                << (8 * (4 - programme.bytes)));
                else
                    doubles[at] = sample;
            }
        }
        if (programme.bytes == 2)
            ebur128_add_frames_short(state.get(), shorts.data(), count);
        else if (programme.bytes)
            ebur128_add_frames_int(state.get(), ints.data(), count);
        else
            ebur128_add_frames_double(state.get(), doubles.data(), count);
        if (count < block)
            break;
        double loudness = 0;
        if (index >= 3 && ebur128_loudness_momentary(state.get(), &loudness) == EBUR128_SUCCESS)
            reference.maxMomentary = std::max(reference.maxMomentary, loudness);
        if (index >= 29 && ebur128_loudness_shortterm(state.get(), &loudness) == EBUR128_SUCCESS) {
            reference.maxShortTerm = std::max(reference.maxShortTerm, loudness);
            if ((index - 29) % 10 == 0)
                reference.shortTerm.push_back(loudness);
        }
    }
    ebur128_loudness_global(state.get(), &reference.integrated);
    ebur128_loudness_range(state.get(), &reference.range);
    for (unsigned c = 0; c < channels; ++c) {
        double peak = 0;
        ebur128_true_peak(state.get(), c, &peak);
        reference.truePeaks.push_back(peak);
    }
    return reference;
}

// Within 0.1 LU where libebur128 hears anything; nothing where it measures below the absolute gate.
void ExpectLoudness(const char* what, const std::optional<double>& ours, double reference) {
    if (reference < kAbsoluteGateLufs) {
        EXPECT_FALSE(ours) << what << ": " << *ours << " where libebur128 has " << reference;
        return;
    }
    ASSERT_TRUE(ours) << what << ": nothing where libebur128 has " << reference;
    EXPECT_NEAR(*ours, reference, 0.1) << what;
}

double Dbtp(double peak) {
    return 20 * std::log10(peak);
}

struct OracleCase {
    const char* name;
    std::function<Programme()> make;
    // What the EBU's documents give for their own programmes, from BS.1770's formula for the others.
    std::optional<double> integrated;
    std::optional<double> range;
    // The least the true peak stands above the sample peak in every channel, in dB.
    double interSample = 0;
};

void PrintTo(const OracleCase& c, std::ostream* os) {
    *os << c.name;
}

Programme Stereo(unsigned rate, unsigned bytes, std::vector<double> samples) {
    return {rate, bytes, {"L", "R"}, {samples, samples}};
}

// Stereo 1 kHz tones at the levels of EBU Tech 3341, {seconds, dBFS} each.
Programme StereoSteps(const std::vector<std::pair<double, double>>& steps) {
    return Stereo(48000, 0, Steps(48000, 1000, steps));
}

// Tech 3342's stereo tones in one channel: a range compares levels, the same in one channel as in two alike.
Programme MonoSteps(const std::vector<std::pair<double, double>>& steps) {
    return {48000, 0, {"C"}, {Steps(48000, 1000, steps)}};
}

// Several tones and some noise, a level step halfway: something like music, loud enough for each integer size.
Programme MusicLike(unsigned rate, unsigned bytes) {
    Programme programme{rate, bytes, {"L", "R"}, {}};
    for (uint32_t c = 0; c < 2; ++c) {
        std::vector<double> samples = Steps(rate, 110 * (c + 2), {{6, -14}, {6, -24}});
        const std::vector<double> high = Tone(rate, 12, 3150 + 400 * c, -22);
        const std::vector<double> noise = Noise(rate, 12, -30, 7 + c);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] += high[i] + noise[i];
        programme.channels.push_back(samples);
    }
    return programme;
}

// Every speaker our layouts name, each at a level and pitch of its own, so that a wrong weight shows.
Programme EverySpeaker() {
    const std::vector<std::string> names = {"L",  "R",  "C",   "LFE", "Ls",  "Rs",  "Lrs", "Rrs",
                                            "Lw", "Rw", "Ltf", "Rtf", "Ltm", "Rtm", "Ltr", "Rtr"};
    Programme programme{48000, 3, names, {}};
    for (std::size_t c = 0; c < names.size(); ++c)
        programme.channels.push_back(
            Steps(48000, 230.0 + 170.0 * static_cast<double>(c),
                  {{4, -14.0 - 1.5 * static_cast<double>(c)}, {4, -30.0 + static_cast<double>(c)}}));
    return programme;
}

// A sine at a quarter of the rate, 45 degrees off its peaks: each sample at 0.707 of the peak between them.
Programme QuarterRate(unsigned rate) {
    return {rate, 4, {"C"}, {Tone(rate, 4, rate / 4.0, -6, std::acos(-1.0) / 4)}};
}

// A click at 0.89, then a sine at a quarter of the rate whose samples stay at 0.66 while its peaks between them reach
// 0.93: a bound from the largest sample alone, without its neighbour, would pass over the stretches that hold them.
Programme ClickThenQuarterRate() {
    std::vector<double> samples(48000, 0.0);
    samples[24000] = 0.89;
    const std::vector<double> tone = Tone(48000, 3, 12000, 20 * std::log10(0.66 * std::sqrt(2.0)), std::acos(-1.0) / 4);
    samples.insert(samples.end(), tone.begin(), tone.end());
    return {48000, 0, {"C"}, {samples}};
}

// Channels of 5.1 whose Rs ends 4.05 s before the others, inside a 100 ms block.
Programme CutShort() {
    Programme programme{48000, 3, {"L", "R", "C", "LFE", "Ls", "Rs"}, {}};
    for (int c = 0; c < 6; ++c)
        programme.channels.push_back(Steps(48000, 300.0 + 250 * c, {{5, -18.0 - c}, {5, -26.0}}));
    programme.channels[5].resize(programme.channels[5].size() - 194400);
    return programme;
}

// Full-scale square waves, 1 kHz and 3 kHz, both ends of the scale: the integers' extremes and the filters' largest
// outputs.
Programme Squares(unsigned bytes) {
    Programme programme{48000, bytes, {"L", "R"}, {}};
    for (double frequency : {1000.0, 3000.0}) {
        std::vector<double> samples = Tone(48000, 5, frequency, 0);
        for (double& sample : samples)
            sample = sample >= 0 ? 1.0 : -1.0;
        programme.channels.push_back(samples);
    }
    return programme;
}

// A tone rising steadily from -40 to -10 dBFS: its short-term loudness spreads evenly, so each percentile shows.
Programme Ramp() {
    std::vector<double> samples = Tone(48000, 40, 1000, 0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] *= Amplitude(-40.0 + 30.0 * static_cast<double>(i) / static_cast<double>(samples.size()));
    return {48000, 0, {"C"}, {samples}};
}

class AgainstLibebur128 : public testing::TestWithParam<OracleCase> {};

TEST_P(AgainstLibebur128, GivesItsFigures) {
    const OracleCase& c = GetParam();
    const Programme programme = c.make();
    const std::vector<ChannelLoudness> states = MeasureChannels(programme);
    const LoudnessFigures ours = ProgrammeOf(programme, states);
    const Reference reference = Oracle(programme);

    ExpectLoudness("integrated", ours.integratedLufs, reference.integrated);
    ExpectLoudness("max momentary", ours.maxMomentaryLufs, reference.maxMomentary);
    ExpectLoudness("max short-term", ours.maxShortTermLufs, reference.maxShortTerm);
    ASSERT_EQ(ours.shortTerm.size(), reference.shortTerm.size());
    for (std::size_t i = 0; i < ours.shortTerm.size(); ++i)
        ExpectLoudness(("short-term " + std::to_string(i)).c_str(), ours.shortTerm[i], reference.shortTerm[i]);
    // libebur128 gives 0 for a range of no blocks at all; nothing says so here.
    if (ours.rangeLu)
        EXPECT_NEAR(*ours.rangeLu, reference.range, 0.1) << "loudness range";
    else
        EXPECT_EQ(reference.maxShortTerm < kAbsoluteGateLufs, true) << "no range where libebur128 has blocks";

    for (std::size_t channel = 0; channel < states.size(); ++channel) {
        SCOPED_TRACE(programme.names[channel]);
        EXPECT_NEAR(Dbtp(states[channel].TruePeak()), Dbtp(reference.truePeaks[channel]), 0.1);
        EXPECT_GE(Dbtp(states[channel].TruePeak()) - Dbtp(states[channel].SamplePeak()), c.interSample);
    }
    if (c.integrated) {
        ASSERT_TRUE(ours.integratedLufs);
        EXPECT_NEAR(*ours.integratedLufs, *c.integrated, 0.1) << "the expected integrated loudness";
    }
    if (c.range) {
        ASSERT_TRUE(ours.rangeLu);
        EXPECT_NEAR(*ours.rangeLu, *c.range, 1.0) << "Tech 3342's loudness range, within its tolerance";
    }
}

OracleCase Compared(const char* name, std::function<Programme()> make) {
    return {name, std::move(make), std::nullopt, std::nullopt, 0};
}
OracleCase Integrating(const char* name, std::function<Programme()> make, double lufs) {
    return {name, std::move(make), lufs, std::nullopt, 0};
}
OracleCase Ranging(const char* name, std::function<Programme()> make, double lu) {
    return {name, std::move(make), std::nullopt, lu, 0};
}
OracleCase BetweenSamples(const char* name, std::function<Programme()> make) {
    return {name, std::move(make), std::nullopt, std::nullopt, 2.0};
}

INSTANTIATE_TEST_SUITE_P(
    Loudness, AgainstLibebur128,
    testing::Values(Integrating(
                        "Tech 3341: stereo 1 kHz at -23 dBFS",
                        [] {
                            return StereoSteps({{20, -23}});
                        },
                        -23.0),
                    // L, R and C at 1.0 and the surrounds at 1.41 in BS.1770's sum: 10 lg((3 + 2 * 1.41) / 2) above
                    // stereo; a loud LFE adds nothing.
                    Integrating(
                        "5.1 at 1 kHz, -23 dBFS, and a loud LFE",
                        [] {
                            const std::vector<double> tone = Tone(48000, 10, 1000, -23);
                            return Programme{48000,
                                             0,
                                             {"L", "R", "C", "LFE", "Ls", "Rs"},
                                             {tone, tone, tone, Tone(48000, 10, 60, -3), tone, tone}};
                        },
                        -23.0 + 10 * std::log10((3 + 2 * 1.41) / 2)),
                    Integrating(
                        "Tech 3341: stretches below the absolute and the relative gate",
                        [] {
                            return StereoSteps({{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}});
                        },
                        -23.0),
                    Integrating(
                        "digital silence between two tones is gated out",
                        [] {
                            return StereoSteps({{10, -23}, {10, -INFINITY}, {10, -23}});
                        },
                        -23.0),
                    Ranging(
                        "Tech 3342: -20 then -30 dBFS",
                        [] {
                            return MonoSteps({{20, -20}, {20, -30}});
                        },
                        10.0),
                    Ranging(
                        "Tech 3342: -20 then -15 dBFS",
                        [] {
                            return MonoSteps({{20, -20}, {20, -15}});
                        },
                        5.0),
                    Ranging(
                        "Tech 3342: -40 then -20 dBFS",
                        [] {
                            return MonoSteps({{20, -40}, {20, -20}});
                        },
                        20.0),
                    Ranging(
                        "Tech 3342: -50, -35, -20, -35, -50 dBFS",
                        [] {
                            return MonoSteps({{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}});
                        },
                        15.0),
                    Compared("a steady rise: the range's percentiles", Ramp),
                    Compared("9.1.6: every speaker's weight", EverySpeaker),
                    BetweenSamples("true peak between samples, 4 times oversampled", [] { return QuarterRate(48000); }),
                    BetweenSamples("true peak between samples at 44.1 kHz", [] { return QuarterRate(44100); }),
                    BetweenSamples("true peak between samples, twice oversampled at 96 kHz",
                                   [] { return QuarterRate(96000); }),
                    Compared("a peak between samples quieter than a click before", ClickThenQuarterRate),
                    // libebur128 takes the samples' peak from 192 kHz on.
                    Compared("no oversampling at 192 kHz", [] { return QuarterRate(192000); }),
                    Compared("16-bit integers", [] { return MusicLike(48000, 2); }),
                    Compared("24-bit integers", [] { return MusicLike(48000, 3); }),
                    Compared("32-bit integers", [] { return MusicLike(48000, 4); }),
                    Compared("44.1 kHz", [] { return MusicLike(44100, 3); }),
                    Compared("96 kHz", [] { return MusicLike(96000, 3); }),
                    // 2205 samples a block: blocks end between the two samples the filter takes together.
                    Compared("22.05 kHz, blocks of an odd length", [] { return MusicLike(22050, 2); }),
                    Compared("a channel that ends early", CutShort),
                    Compared("full-scale 16-bit squares", [] { return Squares(2); }),
                    Compared("full-scale 32-bit squares", [] { return Squares(4); })),
    [](const testing::TestParamInfo<OracleCase>& param) { return "Case" + std::to_string(param.index); });

// Every block's energy to rounding, against libebur128's over the same 100 ms: at 22.05 kHz a block ends between the
// two samples the filter takes together, and clicks either side of each end put much of a block's energy in its
// first and last samples. The stream ends 20 ms into a block, at 22.05 kHz with a sample left over from the pairs.
TEST(ChannelLoudness, KeepsTheBlockEnergiesOfLibebur128) {
    const std::size_t kBlocks = 12;
    for (unsigned rate : {22050u, 48000u}) {
        SCOPED_TRACE(rate);
        const std::size_t block = (rate + 5) / 10, tail = rate / 50;
        std::vector<double> samples = Noise(rate, 1.3, -40, 3);
        samples.resize(kBlocks * block + tail);
        for (std::size_t end = block; end < samples.size(); end += block) {
            samples[end - 1] += 0.5;
            samples[end] -= 0.5;
        }
        const Programme programme{rate, 0, {"C"}, {samples}};
        const std::vector<ChannelLoudness> ours = MeasureChannels(programme, {1, 2, 511});
        ASSERT_EQ(ours[0].WholeBlocks(), kBlocks);

        std::unique_ptr<ebur128_state, StateDeleter> state(ebur128_init(1, rate, EBUR128_MODE_M));
        const auto windowEnergy = [&](unsigned long milliseconds) {
            double loudness = -INFINITY;
            ebur128_loudness_window(state.get(), milliseconds, &loudness);
            return std::pow(10.0, (loudness + 0.691) / 10.0);
        };
        for (std::size_t b = 0; b < kBlocks; ++b) {
            ebur128_add_frames_double(state.get(), samples.data() + b * block, block);
            const double reference = windowEnergy(100);
            EXPECT_NEAR(ours[0].BlockEnergy(b), reference, reference * 1e-6) << "block " << b;
        }
        ebur128_add_frames_double(state.get(), samples.data() + kBlocks * block, tail);
        const double reference = windowEnergy(20) * static_cast<double>(tail) / static_cast<double>(block);
        EXPECT_NEAR(ours[0].BlockEnergy(kBlocks), reference, reference * 1e-6) << "the block the stream ends in";
    }
}

} // namespace
