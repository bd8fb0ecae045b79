#include "layouts/layout_catalogue.h"
#include "verify/loudness.h"
#include "verify/loudness_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every figure a channel keeps, to compare bit for bit.
struct Kept {
    uint64_t samples = 0;
    std::vector<double> energies; // the whole blocks and the one the stream ends in
    double samplePeak = 0;
    double truePeak = 0;

    bool operator==(const Kept& other) const {
        return samples == other.samples && energies == other.energies && samplePeak == other.samplePeak &&
               truePeak == other.truePeak;
    }
};

Kept KeptBy(const ChannelLoudness& loudness) {
    Kept kept{loudness.Samples(), {}, loudness.SamplePeak(), loudness.TruePeak()};
    for (std::size_t i = 0; i <= loudness.WholeBlocks(); ++i)
        kept.energies.push_back(loudness.BlockEnergy(i));
    return kept;
}

void PrintTo(const Kept& kept, std::ostream* os) {
    *os << kept.samples << " samples, " << kept.energies.size() << " blocks, peaks " << kept.samplePeak << " and "
        << kept.truePeak;
}

// Measuring while the launcher writes cuts a file into other reads than measuring afterwards, and a file of several
// channels is taken slab by slab: the filter takes samples in pairs, blocks may end between the two of a pair, and the
// true peak is bounded per stretch, yet every way of feeding the same samples must give the same bits.
TEST(ChannelLoudness, FiguresDoNotDependOnHowTheSamplesAreCut) {
    const struct {
        unsigned rate;
        unsigned bytes;
    } cases[] = {{48000, 4}, {48000, 2}, {44100, 3}, {96000, 3}, {22050, 2}, {48000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bytes << " bytes");
        // An odd count, so that a last sample waits for a partner that never comes.
        const std::size_t count = c.rate * 13 / 10 + 1;
        std::vector<double> first = Noise(c.rate, 1.3, -6, 11), second = Steps(c.rate, 997, {{0.6, -3}, {0.7, -40}});
        first.resize(count);
        second.resize(count);
        const Programme programme{c.rate, c.bytes, {"L", "R"}, {first, second}};

        const std::vector<ChannelLoudness> whole = MeasureChannels(programme, {count});
        // Reads of one sample to whole blocks, odd and even, so that each read starts at every kind of place.
        const std::vector<std::size_t> mixed = {1, 2, 3, 1, 5, 64, 65, 1, 511, 513, 2205, 7, 4097};
        for (const std::vector<std::size_t>& pieces : {mixed, std::vector<std::size_t>{65}}) {
            SCOPED_TRACE(pieces.size());
            const std::vector<ChannelLoudness> cut = MeasureChannels(programme, pieces);
            EXPECT_EQ(KeptBy(cut[0]), KeptBy(whole[0]));
            EXPECT_EQ(KeptBy(cut[1]), KeptBy(whole[1]));
        }
        if (!c.bytes)
            continue;
        // Both channels interleaved, as one RF64 file holds them, in reads of odd numbers of frames.
        const std::vector<unsigned char> left = LittleEndian(first, c.bytes), right = LittleEndian(second, c.bytes);
        std::vector<unsigned char> frames;
        for (std::size_t i = 0; i < count; ++i) {
            frames.insert(frames.end(), left.begin() + i * c.bytes, left.begin() + (i + 1) * c.bytes);
            frames.insert(frames.end(), right.begin() + i * c.bytes, right.begin() + (i + 1) * c.bytes);
        }
        std::vector<ChannelLoudness> interleaved(2, ChannelLoudness(c.rate));
        const std::size_t frameBytes = 2 * c.bytes;
        for (std::size_t at = 0, read = 1; at < frames.size(); at += read * frameBytes, read = read * 7 % 9973)
            MeasureLoudnessOfPcm(frames.data() + at, std::min(read * frameBytes, frames.size() - at), c.bytes,
                                 interleaved);
        EXPECT_EQ(KeptBy(interleaved[0]), KeptBy(whole[0]));
        EXPECT_EQ(KeptBy(interleaved[1]), KeptBy(whole[1]));
    }
}

// Both ends of each integer scale, the most negative the larger: its magnitude is full scale and must not overflow.
TEST(ChannelLoudness, ReadsEachIntegerSizeAtItsFullScale) {
    for (unsigned bytes : {2u, 3u, 4u}) {
        SCOPED_TRACE(bytes);
        const double scale = std::ldexp(1.0, 8 * static_cast<int>(bytes) - 1);
        ChannelLoudness negative(48000), positive(48000);
        std::vector<double> samples(4800);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 48 < 24 ? (scale - 1) / scale : -1.0;
        const std::vector<unsigned char> data = LittleEndian(samples, bytes);
        negative.AddIntegers(data.data(), samples.size(), bytes, bytes);
        positive.AddIntegers(data.data(), 24, bytes, bytes);
        EXPECT_EQ(negative.SamplePeak(), 1.0);
        EXPECT_EQ(positive.SamplePeak(), (scale - 1) / scale);
        // A square's edges ring between the samples, above full scale.
        EXPECT_GT(negative.TruePeak(), 1.05);
        EXPECT_TRUE(std::isfinite(negative.BlockEnergy(0)));
        EXPECT_GT(negative.BlockEnergy(0), 0.5);
    }
}

TEST(ChannelLoudness, PeaksOfNegativeSamplesAreTheirMagnitudes) {
    ChannelLoudness loudness(44100);
    const std::vector<double> samples = {0.25, -0.5, 0.125, -0.0625};
    loudness.AddSamples(samples.data(), samples.size());
    EXPECT_EQ(loudness.SamplePeak(), 0.5);
    EXPECT_GE(loudness.TruePeak(), 0.5);
}

struct Shortness {
    const char* name;
    double seconds;
    bool integrated;
    bool shortTerm; // at least 3 s: short-term loudness, its series and a range
};

// BS.1770 needs a 400 ms block for any loudness and EBU R128 3 s for short-term loudness; what a programme lacks is
// nothing rather than a made-up number.
TEST(ProgrammeLoudness, GivesNothingAProgrammeIsTooShortFor) {
    const Shortness cases[] = {
        {"no samples", 0, false, false},
        {"less than one block", 0.35, false, false},
        {"one momentary block", 0.4, true, false},
        {"just under 3 s", 2.99, true, false},
        {"3 s", 3.0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Programme programme = {
            48000, 0, {"L", "R"}, {Tone(48000, c.seconds, 1000, -20), Tone(48000, c.seconds, 1000, -20)}};
        const LoudnessFigures figures = ProgrammeOf(programme, MeasureChannels(programme));
        EXPECT_EQ(figures.integratedLufs.has_value(), c.integrated);
        EXPECT_EQ(figures.maxMomentaryLufs.has_value(), c.integrated);
        EXPECT_EQ(figures.maxShortTermLufs.has_value(), c.shortTerm);
        EXPECT_EQ(figures.rangeLu.has_value(), c.shortTerm);
        EXPECT_EQ(figures.shortTerm.size(), c.shortTerm ? 1u : 0u);
        if (c.integrated) {
            EXPECT_NEAR(*figures.integratedLufs, -20.0, 0.1);
        }
    }
}

// Digital silence and a tone below the absolute gate: every loudness is nothing, not -infinity or NaN, while the
// series keeps its place for each second.
TEST(ProgrammeLoudness, SilenceIsNothing) {
    const double levels[] = {-INFINITY, -80.0};
    for (double dbfs : levels) {
        SCOPED_TRACE(dbfs);
        const Programme programme = {48000, 3, {"L", "R"}, {Tone(48000, 10, 1000, dbfs), Tone(48000, 10, 1000, dbfs)}};
        const std::vector<ChannelLoudness> states = MeasureChannels(programme);
        const LoudnessFigures figures = ProgrammeOf(programme, states);
        EXPECT_FALSE(figures.integratedLufs);
        EXPECT_FALSE(figures.rangeLu);
        EXPECT_FALSE(figures.maxMomentaryLufs);
        EXPECT_FALSE(figures.maxShortTermLufs);
        EXPECT_EQ(figures.shortTerm, std::vector<std::optional<double>>(8));
        EXPECT_EQ(states[0].TruePeak() == 0, dbfs == -INFINITY);
    }
}

// The LFE and the channels without a weight do not count, and the figures say which did; no channel at all is no
// programme.
TEST(ProgrammeLoudness, CountsTheChannelsWithAWeight) {
    const Programme programme = {
        48000, 0, {"L", "LFE", "R"}, {Tone(48000, 5, 1000, -20), Tone(48000, 5, 50, -1), Tone(48000, 5, 1000, -20)}};
    const std::vector<ChannelLoudness> states = MeasureChannels(programme);
    const LoudnessFigures figures = ProgrammeOf(programme, states);
    const std::vector<std::pair<std::string, double>> weights = {{"L", 1.0}, {"R", 1.0}};
    EXPECT_EQ(figures.weights, weights);
    ASSERT_TRUE(figures.integratedLufs);
    EXPECT_NEAR(*figures.integratedLufs, -20.0, 0.1);

    const LoudnessFigures lfeAlone = ProgrammeLoudness({{"LFE", &states[1], std::nullopt}});
    EXPECT_FALSE(lfeAlone.integratedLufs);
    EXPECT_TRUE(lfeAlone.weights.empty());
    const LoudnessFigures none = ProgrammeLoudness({});
    EXPECT_FALSE(none.integratedLufs);
    EXPECT_TRUE(none.shortTerm.empty());
}

// A channel that ends early is silent past its end: the programme runs to the end of the longest channel whichever
// place that channel has.
TEST(ProgrammeLoudness, RunsOverTheLongestChannel) {
    const std::vector<double> longer = Steps(48000, 1000, {{4, -20}, {4, -30}}), shorter = Tone(48000, 2.05, 500, -20);
    const Programme programme = {48000, 0, {"L", "R"}, {shorter, longer}};
    const std::vector<ChannelLoudness> states = MeasureChannels(programme);
    const LoudnessFigures first = ProgrammeOf(programme, states);
    const LoudnessFigures second = ProgrammeLoudness({{"R", &states[1], 1.0}, {"L", &states[0], 1.0}});
    EXPECT_EQ(first.shortTerm.size(), 6u);
    EXPECT_EQ(second.shortTerm, first.shortTerm);
    EXPECT_EQ(second.integratedLufs, first.integratedLufs);
    EXPECT_EQ(second.rangeLu, first.rangeLu);
    EXPECT_EQ(states[0].BlockEnergy(states[1].WholeBlocks() - 1), 0.0);
}

TEST(LoudnessWeight, GivesBs1770sWeights) {
    const struct {
        const char* name;
        std::optional<double> weight;
    } cases[] = {{"L", 1.0},         {"R", 1.0}, {"C", 1.0}, {"Ls", 1.41}, {"Rs", 1.41}, {"LFE", std::nullopt},
                 {"X", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(LoudnessWeight(c.name), c.weight) << c.name;
}

// A speaker a layout names without a place would silently drop out of every programme's loudness.
TEST(LoudnessWeight, CountsEverySpeakerOfEveryLayoutButTheLfe) {
    for (const char* document : {atmosLayoutsJson, ac3LayoutsJson, truehdLayoutsJson})
        for (const LayoutEntry& layout : LoadLayoutTable(document))
            for (const std::string& name : layout.names)
                EXPECT_EQ(LoudnessWeight(name).has_value(), name != "LFE") << layout.label << " " << name;
}

} // namespace
