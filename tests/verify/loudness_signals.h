#pragma once

// Programmes made of tones and noise for the loudness tests, with the integers a file of `bytes` per sample holds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "verify/loudness.h"

struct Programme {
    unsigned rate = 48000;
    unsigned bytes = 0; // 2, 3 or 4 for integers of that size; 0 for doubles
    std::vector<std::string> names;
    std::vector<std::vector<double>> channels; // in [-1, 1]; a channel may be shorter than the others
};

inline double Amplitude(double dbfs) {
    return std::pow(10.0, dbfs / 20.0);
}

// Tones at `frequency` one after the other, each {seconds, dBFS}, starting at `phase` (radians).
inline std::vector<double> Steps(unsigned rate, double frequency, const std::vector<std::pair<double, double>>& steps,
                                 double phase = 0) {
    std::vector<double> samples;
    const double pi = std::acos(-1.0);
    for (const auto& [seconds, dbfs] : steps) {
        const std::size_t first = samples.size();
        samples.resize(first + static_cast<std::size_t>(std::llround(seconds * rate)));
        const double amplitude = Amplitude(dbfs); // 0 for -infinity: silence
        for (std::size_t n = first; n < samples.size(); ++n)
            samples[n] = amplitude * std::sin(2 * pi * frequency * static_cast<double>(n) / rate + phase);
    }
    return samples;
}

inline std::vector<double> Tone(unsigned rate, double seconds, double frequency, double dbfs, double phase = 0) {
    return Steps(rate, frequency, {{seconds, dbfs}}, phase);
}

// Uniform noise whose peaks reach `dbfs`, from a fixed seed.
inline std::vector<double> Noise(unsigned rate, double seconds, double dbfs, uint32_t seed) {
    std::vector<double> samples(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (double& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = Amplitude(dbfs) * (2.0 * (static_cast<double>(seed) / 4294967296.0) - 1.0);
    }
    return samples;
}

// The integer a file of `bytes` per sample holds for `sample`, rounded and kept within the scale.
inline int32_t Quantized(double sample, unsigned bytes) {
    const double scale = std::ldexp(1.0, 8 * static_cast<int>(bytes) - 1);
    return static_cast<int32_t>(std::max(-scale, std::min(scale - 1, std::round(sample * scale))));
}

inline std::vector<unsigned char> LittleEndian(const std::vector<double>& samples, unsigned bytes) {
    std::vector<unsigned char> data(samples.size() * bytes);
    unsigned char* at = data.data();
    for (double sample : samples) {
        const uint32_t value = static_cast<uint32_t>(Quantized(sample, bytes));
        for (unsigned i = 0; i < bytes; ++i)
            *at++ = static_cast<unsigned char>(value >> (8 * i));
    }
    return data;
}

// Each channel fed on its own in reads of `pieces` samples in turn, as a file of one channel is read.
inline std::vector<ChannelLoudness> MeasureChannels(const Programme& programme,
                                                    const std::vector<std::size_t>& pieces = {4801}) {
    std::vector<ChannelLoudness> states(programme.channels.size(), ChannelLoudness(programme.rate));
    for (std::size_t c = 0; c < states.size(); ++c) {
        const std::vector<double>& samples = programme.channels[c];
        const std::vector<unsigned char> data =
            programme.bytes ? LittleEndian(samples, programme.bytes) : std::vector<unsigned char>{};
        for (std::size_t at = 0, read = 0; at < samples.size(); at += pieces[read++ % pieces.size()]) {
            const std::size_t count = std::min(pieces[read % pieces.size()], samples.size() - at);
            if (programme.bytes)
                states[c].AddIntegers(data.data() + at * programme.bytes, count, programme.bytes, programme.bytes);
            else
                states[c].AddSamples(samples.data() + at, count);
        }
    }
    return states;
}

// Each channel weighed by its speaker's name.
inline LoudnessFigures ProgrammeOf(const Programme& programme, const std::vector<ChannelLoudness>& states) {
    std::vector<WeightedChannel> channels;
    for (std::size_t c = 0; c < states.size(); ++c)
        channels.push_back({programme.names[c], &states[c], LoudnessWeight(programme.names[c])});
    return ProgrammeLoudness(channels);
}
