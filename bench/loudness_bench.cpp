// Times ChannelLoudness on 32-bit samples fed as the measuring threads feed them: a channel's samples in reads of
// 1 MB. Built natively (bench/loudness-speed), not with the Windows targets.
//   loudness_bench [SECONDS_PER_SIGNAL] [ROUNDS]
#include "verify/loudness.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr unsigned kRate = 48000;
constexpr std::size_t kRead = 1 << 20;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<unsigned char> Le32(const std::vector<double>& samples) {
    std::vector<unsigned char> data(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double clamped = std::max(-1.0, std::min(samples[i], 2147483647.0 / 2147483648.0));
        const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(std::lround(clamped * 2147483648.0)));
        for (int b = 0; b < 4; ++b)
            data[4 * i + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    return data;
}

// Gaussian white noise (Box and Muller's transform of a fixed sequence), whose loudest samples come seldom.
std::vector<double> Noise(std::size_t count, double level) {
    std::vector<double> samples(count);
    const double pi = std::acos(-1.0);
    uint32_t state = 1;
    const auto uniform = [&] {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state) + 1.0) / 4294967297.0;
    };
    for (std::size_t i = 0; i < count; i += 2) {
        const double radius = level * std::sqrt(-2 * std::log(uniform())), angle = 2 * pi * uniform();
        samples[i] = radius * std::cos(angle);
        if (i + 1 < count)
            samples[i + 1] = radius * std::sin(angle);
    }
    return samples;
}

// A sweep from 40 Hz to 16 kHz and back every 20 s, its level moving by 30 dB every 7 s: music-like in that the peaks
// come back again and again, rarely above the loudest before.
std::vector<double> Sweep(std::size_t count) {
    std::vector<double> samples(count);
    const double pi = std::acos(-1.0);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double sweep = std::fmod(t, 20.0) / 10.0;
        const double frequency = 40.0 * std::pow(400.0, sweep < 1 ? sweep : 2 - sweep);
        phase += 2 * pi * frequency / kRate;
        const double level = std::pow(10.0, (-30.0 * (0.5 + 0.5 * std::sin(2 * pi * t / 7.0)) - 3.0) / 20.0);
        samples[i] = level * std::sin(phase);
    }
    return samples;
}

// Noise that grows louder all the time: every stretch may hold a new true peak, so none can be passed over.
std::vector<double> Rising(std::size_t count) {
    std::vector<double> samples = Noise(count, 0.2);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] *= 0.05 + static_cast<double>(i) / static_cast<double>(count);
    return samples;
}

// A second of a loud tone, then digital silence: the filters' outputs decay towards denormals there.
std::vector<double> Fading(std::size_t count) {
    std::vector<double> samples(count, 0.0);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, kRate); ++i)
        samples[i] = 0.5 * std::sin(0.1 * static_cast<double>(i));
    return samples;
}

// One run over the reads, in ns per sample.
double TimeLoudness(const std::vector<unsigned char>& data, unsigned rate, double& truePeak) {
    ChannelLoudness loudness(rate);
    const double start = ThreadSeconds();
    for (std::size_t at = 0; at < data.size(); at += kRead)
        loudness.AddIntegers(data.data() + at, std::min(kRead, data.size() - at) / 4, 4, 4);
    truePeak = loudness.TruePeak();
    return (ThreadSeconds() - start) * 1e9 / static_cast<double>(data.size() / 4);
}

// The level meter that measuring runs already, on the same reads, for scale.
double TimeMeter(const std::vector<unsigned char>& data) {
    ChannelMeter meter = IntegerPcmMeter(4);
    const double start = ThreadSeconds();
    for (std::size_t at = 0; at < data.size(); at += kRead)
        meter.AddIntegers(data.data() + at, std::min(kRead, data.size() - at) / 4, 4, 4);
    return (ThreadSeconds() - start) * 1e9 / static_cast<double>(data.size() / 4);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t count = static_cast<std::size_t>(seconds * kRate);
    const struct {
        const char* name;
        std::function<std::vector<double>()> make;
    } signals[] = {
        {"noise", [&] { return Noise(count, 0.05); }},
        {"sweep", [&] { return Sweep(count); }},
        {"silence", [&] { return std::vector<double>(count, 0.0); }},
        {"tone, silence", [&] { return Fading(count); }},
        {"rising noise", [&] { return Rising(count); }},
    };
    std::printf("%.0f s of 32-bit samples at %u Hz per signal, best of %d, ns per sample\n", seconds, kRate, rounds);
    std::printf("%-14s %12s %12s %12s %10s %12s\n", "signal", "all", "K-weighting", "true peak", "dBTP", "level meter");
    for (const auto& signal : signals) {
        const std::vector<unsigned char> data = Le32(signal.make());
        // Round by round in turn, so that a machine whose load comes and goes slows each of them alike.
        double all = 1e30, weighting = 1e30, meter = 1e30, peak = 0, unused = 0;
        for (int round = 0; round < rounds; ++round) {
            all = std::min(all, TimeLoudness(data, kRate, peak));
            // At 192 kHz the same filter runs on every sample and nothing is oversampled: the difference is the true
            // peak.
            weighting = std::min(weighting, TimeLoudness(data, 192000, unused));
            meter = std::min(meter, TimeMeter(data));
        }
        std::printf("%-14s %12.3f %12.3f %12.3f %10.2f %12.3f\n", signal.name, all, weighting, all - weighting,
                    peak > 0 ? 20 * std::log10(peak) : -INFINITY, meter);
    }
}
