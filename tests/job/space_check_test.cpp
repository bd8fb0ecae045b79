/*
 * Tests the free-space check before a job. `EstimateOutputBytes` turns settings and input timing
 * into a byte count, `HumanBytes` prints sizes in units of 1024, and `SpaceRefusal` compares the
 * needed size with the free size. That refusal is an empty text when the output fits, or a message
 * giving both sizes when it does not.
 */
#include "job/space_check.h"

#include <gtest/gtest.h>

#include "inspection/input_rules.h"

namespace {

// An empty `ticked` list counts every row, as the "16 bits, every row" case shows.
JobSettings FiveOne(int bits, bool rf64, std::vector<bool> ticked = {}) {
    JobSettings settings;
    settings.layout = {"5.1", 9, {"L", "R", "C", "LFE", "Ls", "Rs"}};
    settings.bits = bits;
    settings.rf64Enabled = rf64;
    settings.channelIncluded = std::move(ticked);
    return settings;
}

// Each case is frames × channels written × bytes per sample, plus `kWavHeaderAllowance` per file.
// Separate files count only the ticked rows and one allowance each; RF64 is one file with every
// layout channel and a single allowance.
TEST(SpaceCheck, EstimateCountsTheChannelsWrittenAtTheirSampleSize) {
    const struct {
        const char* name;
        JobSettings settings;
        InputTiming timing;
        uint64_t bytes;
    } cases[] = {
        {"16 bits, every row", FiveOne(16, false), {2.0, 48000}, 96000ull * 6 * 2 + 6 * kWavHeaderAllowance},
        {"24 bits, C cleared",
         FiveOne(24, false, {true, true, false, true, true, true}),
         {2.0, 48000},
         96000ull * 5 * 3 + 5 * kWavHeaderAllowance},
        {"32 bits", FiveOne(32, false), {2.0, 48000}, 96000ull * 6 * 4 + 6 * kWavHeaderAllowance},
        // One file with every channel of the layout, whatever the rows say.
        {"RF64 ignores cleared rows",
         FiveOne(24, true, {true, false, false, false, false, false}),
         {2.0, 48000},
         96000ull * 6 * 3 + kWavHeaderAllowance},
        {"a partial frame is a whole one", FiveOne(16, true), {1.0 / 96000, 48000}, 6 * 2 + kWavHeaderAllowance},
        {"three hours of 7.1.4 at 24 bits",
         [] {
             // Twelve names at 24 bits for three hours give 10800 × 48000 × 36 = 18,662,400,000
             // bytes, well past 32 bits.
             JobSettings s = FiveOne(24, true);
             s.layout.names.resize(12, "x");
             return s;
         }(),
         {3 * 3600.0, 48000},
         3ull * 3600 * 48000 * 12 * 3 + kWavHeaderAllowance},
        {"unknown duration: headers only", FiveOne(32, false), {0, 48000}, 6 * kWavHeaderAllowance},
        {"unknown rate: headers only", FiveOne(32, true), {2.0, 0}, kWavHeaderAllowance},
    };
    // A duration of 1/96000 s at 48000 Hz is half a frame, rounded up to one; a zero duration or
    // rate leaves only the headers.
    for (const auto& c : cases)
        EXPECT_EQ(EstimateOutputBytes(c.settings, c.timing), c.bytes) << c.name;
}

TEST(SpaceCheck, SizesReadAsPeopleWriteThem) {
    const struct {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 bytes"},
        {1, L"1 byte"},
        {1023, L"1023 bytes"},
        {1024, L"1.0 KB"},
        {1536, L"1.5 KB"},
        {1024 * 1024 - 1, L"1.0 MB"},
        {300ull * 1024 * 1024, L"300.0 MB"},
        {1288490189ull, L"1.2 GB"},
        {5ull << 40, L"5.0 TB"},
        {3ull << 60, L"3072.0 PB"},
    };
    // The unit is chosen after rounding, so 1,048,575 bytes reads "1.0 MB", not "1024.0 KB". PB is
    // the largest unit, so 3 << 60 stays "3072.0 PB".
    for (const auto& c : cases)
        EXPECT_EQ(HumanBytes(c.bytes), c.text) << c.bytes;
}

TEST(SpaceCheck, RefusesOnlyWhatDoesNotFitAndSaysBothSizes) {
    // Needed equal to free, even both zero, is no refusal.
    EXPECT_EQ(SpaceRefusal(1000, 1000), L"");
    EXPECT_EQ(SpaceRefusal(0, 0), L"");
    EXPECT_EQ(SpaceRefusal(1288490189ull, 2ull * 1024 * 1024),
              L"Not enough free space for the output.\nNeeded: about 1.2 GB\nFree: 2.0 MB");
    EXPECT_EQ(SpaceRefusal(1001, 1000),
              L"Not enough free space for the output.\nNeeded: about 1001 bytes\nFree: 1000 bytes");
}

} // namespace

namespace {

TEST(SpaceCheck, ABoundIsCountedAndSaidToBeOne) {
    // A bare TrueHD stream of 5 MB bounded by the format's highest rate: at least 2.22 s.
    const InputTiming bound{5000000.0 * 8 / kTrueHdMaxBitRate, 48000, true};
    // 106667 is the 2.2222 s bound times 48000, rounded up; times 6 channels × 4 bytes it is about
    // 2.4 MB.
    const uint64_t needed = EstimateOutputBytes(FiveOne(32, false), bound);
    EXPECT_EQ(needed, 106667ull * 6 * 4 + 6 * kWavHeaderAllowance);
    // The third argument marks the size as a bound, which turns "about" into "at least about" and
    // adds the reason.
    EXPECT_EQ(SpaceRefusal(needed, 2ull * 1024 * 1024, true),
              L"Not enough free space for the output.\nNeeded: at least about 2.4 MB (the length of a bare TrueHD "
              L"stream is only estimated from its size)\nFree: 2.0 MB");
    EXPECT_EQ(SpaceRefusal(needed, needed, true), L"");
}

} // namespace
