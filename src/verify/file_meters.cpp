/*
 * Meters interleaved integer PCM as it arrives. Add gives each block whole to loudness, but feeds
 * the meters in pieces cut at step ends. EndStep stores each channel's mean square since the
 * stepStart snapshot, then retakes that snapshot. Strip turns the ended steps, plus any unfinished
 * one, into dB, and ThinLevelStrips later joins steps as powers.
 */
#include "verify/file_meters.h"

#include <algorithm>
#include <cmath>

double StripStepSeconds(double lengthSeconds) {
    // Negative and NaN lengths also take the one-second step.
    if (!(lengthSeconds > 0))
        return 1.0;
    // Rounds up to tenths: a length of 3.21 × kLevelStripPoints seconds gives ceil(32.1) = 33, so
    // a 3.3 s step.
    const double tenths = std::ceil(lengthSeconds / static_cast<double>(kLevelStripPoints) * 10);
    return std::max(1.0, tenths) / 10;
}

// stepFrames is at least 1, so Add always advances; 0.1 s at 48000 Hz gives 4800 frames.
FileMeters::FileMeters(std::size_t channels, unsigned bytes, int rate, double stripSeconds)
    : bytesPerSample(bytes), frameBytes(channels * bytes),
      stepFrames(std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(stripSeconds * rate)))),
      meters(channels, IntegerPcmMeter(bytes)), loudness(channels, ChannelLoudness(static_cast<unsigned>(rate))),
      stepStart(meters), meanSquares(channels) {}

void FileMeters::Add(const unsigned char* data, std::size_t frames) {
    MeasureLoudnessOfPcm(data, frames * frameBytes, bytesPerSample, loudness);
    // Cut where steps end, so that each step's sums are its own.
    while (frames > 0) {
        // Takes only up to the step's end: with 4800 frames per step, 4000 already in and 2000
        // given, 800 close the step and 1200 begin the next.
        const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(frames, stepFrames - framesInStep));
        MeterIntegerPcm(data, take * frameBytes, bytesPerSample, meters);
        data += take * frameBytes;
        frames -= take;
        framesInStep += take;
        if (framesInStep == stepFrames)
            EndStep();
    }
}

void FileMeters::EndStep() {
    for (std::size_t channel = 0; channel < meters.size(); ++channel)
        meanSquares[channel].push_back(meters[channel].MeanSquareSince(stepStart[channel]));
    // The copy makes the next step's mean square count only the frames after this point.
    stepStart = meters;
    framesInStep = 0;
}

namespace {

std::optional<double> LevelOf(double meanSquare) {
    if (!(meanSquare > 0))
        return std::nullopt;
    return 10 * std::log10(meanSquare);
}

} // namespace

LevelStrip FileMeters::Strip(std::size_t channel) const {
    LevelStrip strip;
    for (double meanSquare : meanSquares[channel])
        strip.push_back(LevelOf(meanSquare));
    if (framesInStep > 0)
        strip.push_back(LevelOf(meters[channel].MeanSquareSince(stepStart[channel])));
    return strip;
}

void ThinLevelStrips(VerificationReport& report) {
    std::size_t longest = 0;
    for (const ChannelFigures& channel : report.channels)
        longest = std::max(longest, channel.levelStrip.size());
    if (longest <= kLevelStripPoints)
        return;
    // Ceiling division: a longest strip 2.5 times the limit is joined by 3.
    const std::size_t factor = (longest + kLevelStripPoints - 1) / kLevelStripPoints;
    for (ChannelFigures& channel : report.channels) {
        LevelStrip thinned;
        for (std::size_t first = 0; first < channel.levelStrip.size(); first += factor) {
            const std::size_t end = std::min(first + factor, channel.levelStrip.size());
            double sum = 0;
            // Levels are averaged as powers, with silent steps counting as zero power.
            for (std::size_t k = first; k < end; ++k)
                sum += channel.levelStrip[k] ? std::pow(10.0, *channel.levelStrip[k] / 10) : 0.0;
            // A partial last step weighs as a whole one: its mean square stands for the time it holds.
            thinned.push_back(LevelOf(sum / static_cast<double>(end - first)));
        }
        channel.levelStrip = std::move(thinned);
    }
    // Each thinned point now spans factor steps.
    report.stripSeconds *= static_cast<double>(factor);
}
