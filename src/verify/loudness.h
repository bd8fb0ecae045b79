#pragma once

// Loudness per ITU-R BS.1770-4 and EBU R128 (Tech 3341, 3342): each channel is K-weighted and kept as the mean square
// of every 100 ms block, about ten numbers a second, and the programme's figures are made from those afterwards. The
// filters, gates, block steps and true-peak interpolation are those of libebur128, whose figures these agree with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify/figures.h"

// Loudness below this is silence: it gates a block out and is reported as nothing.
constexpr double kAbsoluteGateLufs = -70.0;

// One channel's K-weighted block energies, sample peak and true peak, fed in any cutting of its stream: the figures
// are the same to the last bit however the samples are cut into calls. It keeps a float per 100 ms block, 1.4 MB for
// a channel of ten hours.
class ChannelLoudness {
public:
    // Rates below 96 kHz are oversampled 4 times for the true peak, those below 192 kHz twice, higher ones not at all.
    explicit ChannelLoudness(unsigned sampleRate);

    // Little-endian signed integers of `bytesPerSample` (2, 3 or 4) bytes, `stride` bytes apart; full scale is
    // 2^(8 * bytesPerSample - 1).
    void AddIntegers(const unsigned char* data, std::size_t samples, std::size_t stride, unsigned bytesPerSample);
    // Samples `step` apart, full scale 1.0.
    void AddSamples(const double* values, std::size_t samples, std::size_t step = 1);
    void AddSamples(const float* values, std::size_t samples, std::size_t step = 1);

    unsigned SampleRate() const { return rate; }
    uint64_t Samples() const { return count; }
    // Samples in a 100 ms block, rounded as libebur128 rounds them.
    std::size_t BlockSamples() const { return blockSamples; }
    // Blocks of 100 ms the stream fills whole.
    std::size_t WholeBlocks() const;
    // The K-weighted mean square of one 100 ms block; for the block the stream ends in, its samples' squares over the
    // whole block's length, and 0 past it.
    double BlockEnergy(std::size_t block) const;
    // Linear, full scale 1.0.
    double SamplePeak() const { return samplePeak; }
    // The largest of the oversampled signal and of the samples themselves.
    double TruePeak() const;

    // The K-weighting for this rate in the form loudness.cpp runs it.
    struct Weighting {
        std::array<double, 7> fir{};
        double p1 = 0, q1 = 0, e1 = 0, e2 = 0, p2 = 0, q2 = 0;
        double gain = 1;
    };

private:
    // The interpolation's taps for this rate, folded as loudness.cpp uses them, and what bounds each phase's output:
    // `pair` times the largest sum of two neighbours' magnitudes in its window plus `single` times its largest one.
    struct Bound {
        double pair = 0;
        double single = 0;
    };
    struct Interpolation {
        std::array<float, 18> taps{};
        std::array<Bound, 3> bounds{};
    };

    template <typename Fill> void Add(std::size_t samples, Fill fill);
    void Take(std::size_t fresh);
    void TakePeaks(const double* x, std::size_t samples);
    // The most any interpolated sample can be in a window with these largest magnitudes.
    double Bounded(double largestPair, double largest) const;
    void Weight(std::size_t pairs);
    void EndBlock();
    double BlockSum() const;

    // The buffer holds kHistory samples of history, then those not yet filtered: the filter takes the stream in pairs
    // that start at even positions, so a lone sample waits there for its partner.
    static constexpr std::size_t kHistory = 28;
    static constexpr std::size_t kChunk = 512;
    // The true peak's bound is checked this many samples at a time: the fewer, the closer it comes to the peak.
    static constexpr std::size_t kPeakStretch = 64;

    unsigned rate;
    std::size_t blockSamples;
    unsigned oversampling;
    Weighting weighting;
    Interpolation interpolation;
    std::array<double, kHistory + kChunk> buffer{};
    std::size_t waiting = 0;
    std::array<double, 8> filterState{};  // the last two output pairs of each stage
    std::array<double, 2> blockSquares{}; // the current block's squares, even and odd samples apart
    uint64_t count = 0;
    uint64_t weighted = 0; // samples through the filter
    uint64_t blockEnd;
    std::vector<float> energies;
    double samplePeak = 0;
    double interpolatedPeak = 0;
};

// Feeds interleaved little-endian signed integer samples to one state per channel, slab by slab (see
// FeedIntegerPcm in figures.h).
void MeasureLoudnessOfPcm(const unsigned char* data, std::size_t bytes, unsigned bytesPerSample,
                          std::vector<ChannelLoudness>& channels);

// One channel of the programme: nothing as its weight leaves it out (the LFE).
struct WeightedChannel {
    std::string name;
    const ChannelLoudness* loudness = nullptr;
    std::optional<double> weight;
};

// Integrated loudness, loudness range, the loudest momentary and short-term loudness and the short-term series of
// the channels together. Blocks run over the longest channel that counts; a shorter one adds nothing past its end.
// Channels of different rates meet block by block, each block 100 ms at its channel's rate.
LoudnessFigures ProgrammeLoudness(const std::vector<WeightedChannel>& channels);

// BS.1770-4's weight for the speaker of a layout channel name, at the place SpeakerPlaceOfName gives it: 1.41 at ear
// height from 60 to 120 degrees either side, 1.0 elsewhere, nothing for the LFE and for names that are no speaker.
std::optional<double> LoudnessWeight(const std::string& speakerName);
