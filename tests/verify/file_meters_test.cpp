/*
 * Tests how per-channel level strips are built from interleaved 24-bit frames and then thinned.
 * FileMeters is given channels, bytes per sample, rate and step seconds. It takes frames through
 * Add in chunks of any size and gives each channel's per-step levels in dBFS, empty for digital
 * silence. ThinLevelStrips joins a report's steps by one factor so the longest strip fits
 * kLevelStripPoints, scaling stripSeconds by it.
 */
#include "verify/file_meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 1000;

// Interleaved 24-bit frames of two channels: the first at `loud`, the second at `quiet`, in alternating signs.
std::vector<unsigned char> Frames(size_t count, int32_t loud, int32_t quiet) {
    std::vector<unsigned char> data;
    // Each value goes out as three bytes, lowest first, dropping the top byte of its 32-bit
    // pattern, so a frame is 6 bytes, as `at * 6` below assumes.
    for (size_t i = 0; i < count; ++i)
        for (int32_t value : {i % 2 ? loud : -loud, i % 2 ? quiet : -quiet})
            for (unsigned byte = 0; byte < 3; ++byte)
                data.push_back(static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * byte)));
    return data;
}

double Dbfs24(int32_t value) {
    // 8388608 is 2^23, the 24-bit full scale: 4194304 gives 20 lg 0.5, about -6.02 dBFS.
    return 20 * std::log10(value / 8388608.0);
}

TEST(StripStepSeconds, KeepsAboutAStripOfPointsInTenthsOfASecond) {
    // The expected steps are tenths of a second rising with the length: 60 s still gets 0.1 but 61
    // s gets 0.2, and a zero length gets 1 s.
    const struct {
        double length;
        double step;
    } cases[] = {{0, 1.0}, {10, 0.1}, {60, 0.1}, {61, 0.2}, {600, 1.0}, {3600, 6.0}, {10800, 18.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StripStepSeconds(c.length), c.step) << c.length;
}

TEST(FileMeters, EachStepHoldsItsOwnLevelHoweverTheFramesCome) {
    // 2.5 steps of 0.1 s: loud then quiet in the first channel, the second channel silent in the middle step.
    std::vector<unsigned char> data = Frames(100, 4194304, 1000);
    const std::vector<unsigned char> middle = Frames(100, 2000, 0);
    const std::vector<unsigned char> last = Frames(50, 8388607, 4194304);
    data.insert(data.end(), middle.begin(), middle.end());
    data.insert(data.end(), last.begin(), last.end());
    const size_t frames = data.size() / 6;
    // Chunks of 1, 7, 99 and 101 frames cross step boundaries, so no step's level may depend on
    // how Add is called.
    for (size_t cut : {frames, size_t{1}, size_t{7}, size_t{99}, size_t{101}}) {
        SCOPED_TRACE(cut);
        // At 1000 Hz and 0.1 s a step is 100 frames: the 250 frames make two full steps and a half
        // one.
        FileMeters meters(2, 3, kRate, 0.1);
        for (size_t at = 0; at < frames; at += cut)
            meters.Add(data.data() + at * 6, std::min(cut, frames - at));
        const LevelStrip first = meters.Strip(0), second = meters.Strip(1);
        ASSERT_EQ(first.size(), 3u);
        ASSERT_EQ(second.size(), 3u);
        // Every sample of a square wave has one magnitude, so each step reads that magnitude in
        // dBFS.
        EXPECT_NEAR(*first[0], Dbfs24(4194304), 1e-9);
        EXPECT_NEAR(*first[1], Dbfs24(2000), 1e-9);
        EXPECT_NEAR(*first[2], Dbfs24(8388607), 1e-9) << "the partial last step is over what it holds";
        EXPECT_NEAR(*second[0], Dbfs24(1000), 1e-9);
        EXPECT_FALSE(second[1]) << "digital silence has no level";
        EXPECT_EQ(meters.Meters()[0].Samples(), frames);
    }
}

TEST(FileMeters, AQuietStepAfterHoursOfFullScaleKeepsItsDigits) {
    FileMeters meters(2, 3, kRate, 1.0);
    const std::vector<unsigned char> loud = Frames(kRate, 8388607, 8388607);
    for (int second = 0; second < 3 * 3600; ++second)
        meters.Add(loud.data(), kRate);
    const std::vector<unsigned char> quiet = Frames(kRate, 1, 3);
    meters.Add(quiet.data(), kRate);
    EXPECT_NEAR(*meters.Strip(0).back(), Dbfs24(1), 1e-9);
    EXPECT_NEAR(*meters.Strip(1).back(), Dbfs24(3), 1e-9);
}

TEST(ThinLevelStrips, JoinsStepsByOneFactorKeepingTheirPower) {
    VerificationReport report;
    report.stripSeconds = 1;
    report.channels.resize(2);
    // The longest strip needs joining by 3 to fit; the shorter one is joined by the same factor.
    for (size_t k = 0; k < 3 * kLevelStripPoints - 1; ++k)
        report.channels[0].levelStrip.push_back(k % 3 == 0 ? std::optional<double>(-10.0) : std::nullopt);
    report.channels[1].levelStrip.assign(4, -20.0);
    // Empty steps count as no power, so each joined point of channel 0 averages one -10 dB step
    // with two silent ones. Channel 1's 4 steps give 2 points, the last averaged over its single
    // step.
    ThinLevelStrips(report);
    EXPECT_DOUBLE_EQ(report.stripSeconds, 3);
    ASSERT_EQ(report.channels[0].levelStrip.size(), kLevelStripPoints);
    EXPECT_NEAR(*report.channels[0].levelStrip[0], -10 - 10 * std::log10(3.0), 1e-9) << "one loud step in three";
    ASSERT_EQ(report.channels[1].levelStrip.size(), 2u);
    EXPECT_NEAR(*report.channels[1].levelStrip[1], -20, 1e-9);

    VerificationReport fits;
    fits.stripSeconds = 1;
    fits.channels.resize(1);
    fits.channels[0].levelStrip.assign(kLevelStripPoints, -30.0);
    // A strip of exactly kLevelStripPoints already fits, so nothing is joined and stripSeconds
    // stays 1.
    ThinLevelStrips(fits);
    EXPECT_EQ(fits.channels[0].levelStrip.size(), kLevelStripPoints);
    EXPECT_DOUBLE_EQ(fits.stripSeconds, 1);
}

} // namespace
