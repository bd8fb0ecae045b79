#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "verify/figures.h"
#include "verify/loudness.h"

// The step of every channel's level strip: about kLevelStripPoints steps over `lengthSeconds`, a tenth of a second
// at the finest; a second where the length is unknown (0).
double StripStepSeconds(double lengthSeconds);

// What is measured of one written file's samples as they come: each channel's meter, its loudness and true peak,
// and its mean square in every step of its level strip.
class FileMeters {
public:
    FileMeters(std::size_t channels, unsigned bytesPerSample, int rate, double stripSeconds);

    // Whole frames of interleaved little-endian signed integers, in order.
    void Add(const unsigned char* data, std::size_t frames);

    const std::vector<ChannelMeter>& Meters() const { return meters; }
    const std::vector<ChannelLoudness>& Loudness() const { return loudness; }
    // RMS in dBFS of channel `channel` in each step, the last over what it holds; nothing for digital silence.
    LevelStrip Strip(std::size_t channel) const;

private:
    void EndStep();

    unsigned bytesPerSample;
    std::size_t frameBytes;
    uint64_t stepFrames;
    uint64_t framesInStep = 0;
    std::vector<ChannelMeter> meters;
    std::vector<ChannelLoudness> loudness;
    std::vector<ChannelMeter> stepStart;          // each meter as the step began
    std::vector<std::vector<double>> meanSquares; // [channel][step], the steps ended
};

// Joins neighbouring steps of every strip, all by the same factor, until the longest has at most kLevelStripPoints.
void ThinLevelStrips(VerificationReport& report);
