/*
 * Checks the level meter and the verification report. Integer PCM goes through ChannelMeter and
 * MeterIntegerPcm, and the counts, peaks, clips and RMS are compared with adding each sample and
 * with every way of cutting the same samples. Hand-built VerificationReports carry whole-channel
 * levels, spans every 30 s, offsets, fold-downs, file formats and RF64 header checks. They pass
 * through ApplyVerificationRules, and the warnings and VerificationSummary are compared as exact
 * strings. VerificationJson is read back with picojson or ReadReport. Several tests call
 * ApplyVerificationRules again on the same report after changing it and expect only the new state
 * to show.
 */
#include "verify/figures.h"
#include "verify/report.h"

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Packs each sample little-endian into `bytes` bytes and keeps only its low bytes. With bytes 2,
// -1 becomes FF FF and 32767 becomes FF 7F. The cast to uint32_t first makes the right shift fill
// with zeros, so a negative sample gives the same bytes as its two's complement.
std::vector<unsigned char> Le(const std::vector<int32_t>& samples, unsigned bytes) {
    std::vector<unsigned char> data;
    for (int32_t s : samples)
        for (unsigned i = 0; i < bytes; ++i)
            data.push_back(static_cast<unsigned char>(static_cast<uint32_t>(s) >> (8 * i)));
    return data;
}

// Two channels are interleaved in one buffer. Samples 0, 2 and 4 (max, min, 0) go to channel 0;
// samples 1, 3 and 5 (-1, max/2+1, -1) go to channel 1. This is why each meter counts 3 samples.
TEST(ChannelMeter, ReadsEachSampleSizeWithItsSignAndFullScale) {
    const struct {
        unsigned bytes;
        int32_t max;
    } sizes[] = {{2, 32767}, {3, 8388607}, {4, 2147483647}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.bytes);
        // This is the most negative value, -2^(8·bytes-1): -32768 for 2 bytes, INT32_MIN for 4.
        // The test expects it to read as exactly -1.0, so its magnitude is the full-scale peak of
        // 1.0.
        const int32_t min = -size.max - 1;
        // Two channels: the first touches both ends of the scale, the second stays at -1 and a half-scale value.
        const auto data = Le({size.max, -1, min, size.max / 2 + 1, 0, -1}, size.bytes);
        // Both meters start as copies of the same integer meter. MeterIntegerPcm deals the
        // interleaved samples to them in turn, one per channel per frame.
        std::vector<ChannelMeter> meters(2, IntegerPcmMeter(size.bytes));
        MeterIntegerPcm(data.data(), data.size(), size.bytes, meters);
        EXPECT_EQ(meters[0].Samples(), 3u);
        EXPECT_EQ(meters[0].Clipped(), 2u) << "both ends of the scale are full scale";
        EXPECT_DOUBLE_EQ(meters[0].Peak(), 1.0) << "the most negative value is full scale";
        EXPECT_EQ(meters[1].Clipped(), 0u);
        // max/2+1 is 2^(8·bytes-2): 16384 for 2 bytes, which is 16384/32768 = 0.5 of full scale,
        // so the peak is exact.
        EXPECT_DOUBLE_EQ(meters[1].Peak(), 0.5);
        // -1 divided by 2^(8·bytes-1) is 2^(1-8·bytes). Channel 1 holds 0.5 once and that value
        // twice, so its mean square is (0.25 + 2·(2^(1-8·bytes))²)/3.
        EXPECT_NEAR(meters[1].Rms(), std::sqrt((0.25 + 2 * std::pow(std::ldexp(1.0, 1 - 8 * int(size.bytes)), 2)) / 3),
                    1e-12);
    }
}

// Starts with seven fixed values: both ends of the scale, one step in from each end, zero and ±1.
// Then come `count` values from a 32-bit linear congruential generator with a fixed seed, so every
// call gives the same samples. Each value is shifted right by 32-8·bytes to fit the signed range
// of `bytes` bytes; for 2 bytes the shift is 16.
std::vector<int32_t> NoiseSamples(unsigned bytes, int count) {
    // Computed in 64 bits because 1 << 31 does not fit in a 32-bit int when bytes is 4. For bytes
    // 3 this gives 8388607.
    const int32_t max = static_cast<int32_t>((int64_t{1} << (8 * bytes - 1)) - 1);
    std::vector<int32_t> samples = {max, -max - 1, max - 1, -max, 0, 1, -1};
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<int32_t>(state) >> (32 - 8 * bytes));
    }
    return samples;
}

// The integer path counts, peaks and clips as Add does, extremes of the scale and the clip level included; its sum of
// squares is exact where Add's is rounded at each sample, so its RMS agrees to rounding only.
TEST(ChannelMeter, IntegersGiveTheFiguresOfAddingEachSample) {
    for (unsigned bytes : {2u, 3u, 4u}) {
        SCOPED_TRACE(bytes);
        const std::vector<int32_t> samples = NoiseSamples(bytes, 5000);
        const auto data = Le(samples, bytes);
        // The fast meter is fed in two calls split after 3 samples, so a call boundary falls among
        // the fixed extremes. The slow meter divides each sample by 2^(8·bytes-1), the scale at
        // which the most negative value is -1.0.
        ChannelMeter fast = IntegerPcmMeter(bytes), slow = IntegerPcmMeter(bytes);
        fast.AddIntegers(data.data(), 3, bytes, bytes);
        fast.AddIntegers(data.data() + 3 * bytes, samples.size() - 3, bytes, bytes);
        for (int32_t sample : samples)
            slow.Add(sample / std::ldexp(1.0, 8 * static_cast<int>(bytes) - 1));
        EXPECT_EQ(fast.Samples(), slow.Samples());
        EXPECT_EQ(fast.Clipped(), slow.Clipped());
        // The seed and the fixed values decide this count, and it must match the per-sample path
        // exactly.
        EXPECT_EQ(fast.Clipped(), 3u);
        // Peak must match bit for bit, but RMS only to 1e-12 relative, because the slow path
        // rounds its running sum at each sample.
        EXPECT_EQ(fast.Peak(), slow.Peak());
        EXPECT_NEAR(fast.Rms(), slow.Rms(), slow.Rms() * 1e-12);
    }
}

// Measuring while the launcher writes cuts a file into other reads than measuring afterwards does, and a file of
// several channels is metered slab by slab: every way of feeding the same samples must give the same bits.
TEST(ChannelMeter, FiguresDoNotDependOnHowTheSamplesAreCut) {
    // A table of ways to cut the samples, one entry per way, each listing how many samples go into
    // each call.
    const struct {
        const char* name;
        std::vector<size_t> pieces; // samples per call, the last one repeated to the end
    } cuts[] = {
        {"in one call", {SIZE_MAX}},
        {"sample by sample", {1}},
        {"in uneven pieces", {3, 1000, 7, 2}},
    };
    for (unsigned bytes : {2u, 3u, 4u}) {
        std::vector<int32_t> samples = NoiseSamples(bytes, 20000);
        const auto data = Le(samples, bytes);
        ChannelMeter whole = IntegerPcmMeter(bytes);
        whole.AddIntegers(data.data(), samples.size(), bytes, bytes);
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes " + cut.name);
            ChannelMeter meter = IntegerPcmMeter(bytes);
            // The piece index moves forward one step per call and stays on the last entry. {3,
            // 1000, 7, 2} feeds 3, then 1000, then 7, then 2 again and again; the final call gets
            // only what remains of the 20007 samples.
            for (size_t done = 0, piece = 0; done < samples.size();
                 piece = std::min(piece + 1, cut.pieces.size() - 1)) {
                const size_t count = std::min(cut.pieces[piece], samples.size() - done);
                meter.AddIntegers(data.data() + done * bytes, count, bytes, bytes);
                done += count;
            }
            // Doubles are compared with EXPECT_EQ, so the meter's result must not depend at all on
            // where its calls begin and end.
            EXPECT_EQ(meter.Rms(), whole.Rms());
            EXPECT_EQ(meter.Peak(), whole.Peak());
            EXPECT_EQ(meter.Clipped(), whole.Clipped());
        }
        // Backwards: a sum rounded at each sample would depend on the order too.
        std::reverse(samples.begin(), samples.end());
        const auto reversed = Le(samples, bytes);
        ChannelMeter backwards = IntegerPcmMeter(bytes);
        backwards.AddIntegers(reversed.data(), samples.size(), bytes, bytes);
        EXPECT_EQ(backwards.Rms(), whole.Rms()) << bytes << " bytes backwards";

        // The same samples as the middle channel of three, in one buffer and in buffers of odd sizes.
        std::vector<int32_t> interleaved;
        // Each frame holds three channels: sample/3, sample and -(sample/2). Only the middle one
        // is checked. `samples` was reversed above, so the middle channel holds the reversed
        // sequence and is compared with `backwards`.
        for (int32_t sample : samples)
            interleaved.insert(interleaved.end(), {sample / 3, sample, -(sample / 2)});
        const auto frames = Le(interleaved, bytes);
        // The three buffer sizes are the whole buffer, 4099 frames and a single frame. Each is a
        // whole number of 3·bytes frames, so no buffer ends inside a frame.
        for (size_t buffer : {frames.size(), size_t{3 * bytes * 4099}, size_t{3 * bytes}}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, 3 channels in buffers of " + std::to_string(buffer));
            std::vector<ChannelMeter> meters(3, IntegerPcmMeter(bytes));
            for (size_t at = 0; at < frames.size(); at += buffer)
                MeterIntegerPcm(frames.data() + at, std::min(buffer, frames.size() - at), bytes, meters);
            EXPECT_EQ(meters[1].Rms(), backwards.Rms());
            EXPECT_EQ(meters[1].Peak(), backwards.Peak());
            // 20000 generated samples plus the 7 fixed ones, 20007 per channel.
            EXPECT_EQ(meters[1].Samples(), samples.size());
        }
    }
}

// Squares that overflow 64 bits, and quiet samples beside a full-scale one, which a rounded sum would lose.
TEST(ChannelMeter, SumOfSquaresIsExact) {
    for (unsigned bytes : {2u, 3u, 4u}) {
        for (size_t count : {1u, 4u, 5u, 1000u}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(count) + " samples");
            // -2^(8·bytes-1) squares to 2^62 for 4 bytes, and four such squares add up to 2^64,
            // one past the largest uint64_t. So counts 4, 5 and 1000 overflow a 64-bit sum and
            // count 1 does not.
            const int32_t most = static_cast<int32_t>(-(int64_t{1} << (8 * bytes - 1)));
            const auto data = Le(std::vector<int32_t>(count, most), bytes);
            ChannelMeter meter = IntegerPcmMeter(bytes);
            // The split is at count/2: 5 gives calls of 2 and 3. For count 1 the first call has no
            // samples at all, and the result must still be exact.
            meter.AddIntegers(data.data(), count / 2, bytes, bytes);
            meter.AddIntegers(data.data() + count / 2 * bytes, count - count / 2, bytes, bytes);
            // Every sample is full scale, so the RMS must come out as exactly 1.0, with no
            // tolerance.
            EXPECT_EQ(meter.Rms(), 1.0);
        }
    }
    // 2^20 samples of 1 beside one of -2^31: 2^-42 of the sum, far below the rounding of a sum near 1.
    std::vector<int32_t> samples(size_t{1} << 20, 1);
    samples.insert(samples.begin(), INT32_MIN);
    const auto data = Le(samples, 4);
    ChannelMeter meter = IntegerPcmMeter(4);
    meter.AddIntegers(data.data(), samples.size(), 4, 4);
    const double expected = std::sqrt((1 + std::ldexp(1.0, -42)) / (std::ldexp(1.0, 20) + 1));
    // Through the square root, dropping the ones would move the result by about 2^-43 (roughly
    // 1.1e-13) relative. That is far outside the 1e-15 allowed, so only an exact sum passes.
    EXPECT_NEAR(meter.Rms(), expected, expected * 1e-15);
}

TEST(ChannelMeter, IgnoresATrailingPartialFrame) {
    // Three 2-byte samples for two channels make one whole frame and a lone third sample. Both
    // meters expect 1 sample, so the lone one is not counted in either channel.
    const auto data = Le({1000, 2000, 3000}, 2);
    std::vector<ChannelMeter> meters(2, IntegerPcmMeter(2));
    MeterIntegerPcm(data.data(), data.size(), 2, meters);
    EXPECT_EQ(meters[0].Samples(), 1u);
    EXPECT_EQ(meters[1].Samples(), 1u);
}

TEST(ChannelMeter, SineLevelsInDbfs) {
    ChannelMeter meter;
    // A 1000 Hz tone at 48000 Hz has exactly 48 samples per cycle, so 48000 samples are 1000 whole
    // cycles. Amplitude 0.5 gives a peak of 20·log10(0.5) ≈ -6.02 dBFS and an RMS of 0.5/√2 ≈
    // -9.03 dBFS.
    for (int i = 0; i < 48000; ++i)
        meter.Add(0.5 * std::sin(2 * 3.14159265358979 * 1000 * i / 48000.0));
    EXPECT_NEAR(ToDbfs(meter.Peak()), -6.02, 0.01);
    EXPECT_NEAR(ToDbfs(meter.Rms()), -9.03, 0.01);
    // Zero has no finite level; it maps to minus infinity, not to a large negative number.
    EXPECT_EQ(ToDbfs(0), -INFINITY);
}

// Builds a channel that was read, 2 s long, with its peak 3 dB above its RMS. An infinite RMS is
// kept as the peak too, so silence stays minus infinity in both. With an input level, the compared
// RMS is set to the output's own RMS, and the input peak to 3 dB above the input RMS.
ChannelFigures Channel(const char* name, double rms, std::optional<double> input = std::nullopt) {
    ChannelFigures c;
    c.name = name;
    c.read = true;
    c.rmsDbfs = rms;
    c.peakDbfs = std::isfinite(rms) ? rms + 3 : rms;
    c.durationSeconds = 2.0;
    c.inputRmsDbfs = input;
    if (input) {
        c.comparedRmsDbfs = rms;
        c.inputPeakDbfs = *input + 3;
    }
    return c;
}

// Channels are named by position from the 5.1 list, so at most six levels may be passed. Input
// levels are used only when `compared` is set, and each channel's index is its position. The input
// lasts 2 s, as long as every channel that Channel builds, so no channel counts as short.
VerificationReport FiveOne(std::vector<double> output, std::vector<double> input, bool compared = true) {
    static const char* const names[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    VerificationReport report;
    report.inputDurationSeconds = 2.0;
    report.levelsCompared = compared;
    for (size_t i = 0; i < output.size(); ++i) {
        report.channels.push_back(
            Channel(names[i], output[i], compared ? std::optional<double>(input[i]) : std::nullopt));
        report.channels.back().index = i;
    }
    return report;
}

// Six levels 3 dB apart. Any two trading places, or any one moved to another's slot, differ from
// the input by at least 3 dB.
const std::vector<double> kLevels = {-9, -12, -15, -18, -21, -24};

TEST(VerificationRules, FlagsWhatIsWrongByChannelName) {
    // Each row gives a report, the summary it must yield and its warnings in order. In the last
    // row Ls is silent against an input of -21 dBFS, and Rs holds -21 against an input of -118. So
    // the silent Ls and a swap of Ls and Rs are both named, and "0 clipped" drops out of the
    // summary.
    const struct {
        const char* name;
        VerificationReport report;
        std::string summary;
        std::vector<std::string> warnings;
    } cases[] = {
        {"everything as the input", FiveOne(kLevels, kLevels), "6 channels: all present, 0 clipped", {}},
        {"within the tolerance",
         FiveOne({-9.9, -11.1, -15, -18, -21, -24}, kLevels),
         "6 channels: all present, 0 clipped",
         {}},
        {"a side pair swapped",
         FiveOne({-9, -12, -15, -18, -24, -21}, kLevels),
         "6 channels: all present, 0 clipped, Ls/Rs swapped",
         {"Ls and Rs are swapped: each has the level of the other in the input"}},
        {"fronts swapped and centre elsewhere",
         FiveOne({-12, -9, -30, -18, -21, -24}, kLevels),
         "6 channels: all present, 0 clipped, L/R swapped, C misrouted",
         {"L and R are swapped: each has the level of the other in the input",
          "C does not match the input's C: RMS -30.0 dBFS against -15.0 dBFS"}},
        {"digital silence where the input has sound",
         FiveOne({-9, -12, -15, -INFINITY, -21, -24}, kLevels),
         "6 channels: LFE silent, LFE misrouted",
         {"LFE is silent (digital silence)",
          "LFE does not match the input's LFE: RMS digital silence against -18.0 dBFS"}},
        {"no comparison: levels alone say nothing",
         FiveOne({-9, -12, -15, -18, -24, -21}, kLevels, false),
         "6 channels: all present, 0 clipped",
         {}},
        {"silent in both: no fault",
         FiveOne({-9, -12, -15, -INFINITY, -21, -24}, {-9, -12, -15, -118, -21, -24}),
         "6 channels: LFE silent, as in the input, 0 clipped",
         {}},
        {"a channel swapped with a silent one",
         FiveOne({-9, -12, -15, -18, -INFINITY, -21}, {-9, -12, -15, -18, -21, -118}),
         "6 channels: Ls silent, Ls/Rs swapped",
         {"Ls is silent (digital silence)", "Ls and Rs are swapped: each has the level of the other in the input"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, and ApplyVerificationRules writes into the report, so each case
        // works on its own copy.
        VerificationReport report = c.report;
        ApplyVerificationRules(report);
        EXPECT_EQ(VerificationSummary(report), c.summary);
        EXPECT_EQ(report.warnings, c.warnings);
    }
}

TEST(VerificationRules, DrcGainCommonToAllChannelsIsNotAFault) {
    std::vector<double> lowered;
    for (double level : kLevels)
        lowered.push_back(level - 6);
    // Every channel is 6 dB below the input. Without relative levels each one fails the
    // whole-channel comparison, which gives six warnings.
    VerificationReport report = FiveOne(lowered, kLevels);
    ApplyVerificationRules(report);
    EXPECT_EQ(report.warnings.size(), 6u) << "without DRC the levels must agree as they are";

    // With relative levels the 6 dB all channels share drops out of the comparison, so nothing is
    // flagged.
    report.levelsRelative = true;
    ApplyVerificationRules(report);
    EXPECT_TRUE(report.warnings.empty());
    // After the swap L is compared at -18 dBFS and R at -15. Measured against -9 and -12 less the
    // shared 6 dB, each has the other's level, so only the swap is named.
    std::swap(report.channels[0].comparedRmsDbfs, report.channels[1].comparedRmsDbfs);
    ApplyVerificationRules(report);
    EXPECT_EQ(VerificationSummary(report), "6 channels: all present, 0 clipped, L/R swapped");
}

// The rows put the silence line between a peak of -90.5 and -89.9 dBFS, and the short line between
// 1.0 s and 1.95 s of a 2 s input. A clipped channel loses "0 clipped" from its summary and is
// named instead.
TEST(VerificationRules, SilenceClippingAndLengthPerChannel) {
    const struct {
        const char* name;
        double peak;
        uint64_t clipped;
        double duration;
        std::string summary;
        bool warned;
    } cases[] = {
        {"healthy", -6, 0, 2.0, "1 channel: all present, 0 clipped", false},
        {"quiet but audible", -89.9, 0, 2.0, "1 channel: all present, 0 clipped", false},
        {"below -90 dBFS throughout", -90.5, 0, 2.0, "1 channel: Ltr silent", true},
        {"clipped", 0, 12, 2.0, "1 channel: all present, Ltr clipped", true},
        {"a few ms short is the same length", -6, 0, 1.95, "1 channel: all present, 0 clipped", false},
        {"half missing", -6, 0, 1.0, "1 channel: Ltr short", true},
        {"silent and short", -INFINITY, 0, 0.0, "1 channel: Ltr silent, Ltr short", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report;
        report.inputDurationSeconds = 2.0;
        // RMS -10 dBFS with no input level, so these rows test silence, clipping and length alone,
        // not routing.
        ChannelFigures channel = Channel("Ltr", -10);
        channel.peakDbfs = c.peak;
        channel.clipped = c.clipped;
        channel.durationSeconds = c.duration;
        report.channels.push_back(channel);
        ApplyVerificationRules(report);
        EXPECT_EQ(VerificationSummary(report), c.summary);
        EXPECT_EQ(report.channels[0].Warned(), c.warned);
    }
}

// One percent of 3600 s is 36 s. 3570 s (30 s short) passes and 3550 s (50 s short) is flagged.
TEST(VerificationRules, LongInputsAllowOnePercentOfLength) {
    VerificationReport report;
    report.inputDurationSeconds = 3600;
    report.channels.push_back(Channel("C", -10));
    report.channels[0].durationSeconds = 3570;
    ApplyVerificationRules(report);
    EXPECT_FALSE(report.channels[0].shortened);
    report.channels[0].durationSeconds = 3550;
    ApplyVerificationRules(report);
    EXPECT_TRUE(report.channels[0].shortened);
    // The third pass must clear the flag set by the second, because the rules recompute
    // `shortened` on every call.
    report.inputDurationSeconds = 0;
    ApplyVerificationRules(report);
    EXPECT_FALSE(report.channels[0].shortened) << "an unknown input length flags nothing";
}

// L, R and C of a 600 s input compared in spans every 30 s and the last one, each span as loud as the input's and in
// step with it, for the span rules' cases to spoil.
VerificationReport Spanned() {
    VerificationReport report;
    report.inputDurationSeconds = 600;
    report.levelsCompared = true;
    for (int k = 0; k < 20; ++k)
        report.spans.push_back({30.0 * k, 30.0 * k + 2.6});
    report.spans.push_back({597.4, 600});
    for (const char* name : {"L", "R", "C"}) {
        report.channels.push_back(Channel(name, -20, -20));
        report.channels.back().durationSeconds = 600;
        report.channels.back().spans.assign(report.spans.size(), SpanLevel{-20, -17, -20, true, 0, -17});
    }
    return report;
}

// Row numbers match the order Spanned pushes L, R and C.
enum Row { L, R, C };

TEST(VerificationRules, SpansWhereAChannelThatMatchesAsAWholeIsSilentOrFarOff) {
    // Silence here means both RMS and peak are minus infinity in that span.
    const auto silence = [](SpanLevel& level) { level.rmsDbfs = level.peakDbfs = -INFINITY; };
    const struct {
        const char* name;
        std::function<void(VerificationReport&)> edit;
        std::vector<std::string> warnings;
        std::string summary;
    } cases[] = {
        {"as the input", [](VerificationReport&) {}, {}, "3 channels: all present, 0 clipped"},
        {"R drops out over two spans in a row",
         [&](VerificationReport& r) {
             // Span 7 starts at 210 s (0:03:30) and span 8 ends at 242.6 s. Two adjacent silent
             // spans are named as one range, and 242.6 s is shown as 0:04:03.
             silence(r.channels[R].spans[7]);
             silence(r.channels[R].spans[8]);
         },
         {"R is silent 0:03:30-0:04:03 where the input has sound"},
         "3 channels: R silent 0:03:30-0:04:03"},
        {"the input is silent there too",
         [&](VerificationReport& r) {
             silence(r.channels[R].spans[7]);
             // With the input silent in the same span there is nothing to lose, so no fault is
             // named.
             r.channels[R].spans[7].inputRmsDbfs = -INFINITY;
         },
         {},
         "3 channels: all present, 0 clipped"},
        {"C low in one span and silent in another, and in the last",
         [&](VerificationReport& r) {
             // -30 against an input of -20 is 10.0 dB off over span 3, 90–92.6 s. Span 20,
             // 597.4–600 s, is shown as 0:09:57-0:10:00.
             r.channels[C].spans[3].rmsDbfs = -30;
             silence(r.channels[C].spans[15]);
             silence(r.channels[C].spans[20]);
         },
         {"C is 10.0 dB off the input's level 0:01:30-0:01:33", "C is silent 0:07:30-0:07:33 where the input has sound",
          "C is silent 0:09:57-0:10:00 where the input has sound"},
         "3 channels: C silent 0:07:30-0:07:33 and 0:09:57-0:10:00, C off 0:01:30-0:01:33"},
        {"a span the output does not hold whole is not judged",
         [&](VerificationReport& r) {
             silence(r.channels[L].spans[20]);
             // This span is marked as not held whole by the output, so its silence is not judged.
             r.channels[L].spans[20].complete = false;
         },
         {},
         "3 channels: all present, 0 clipped"},
        {"R lost for most of the programme but as the input elsewhere: a dropout, not misrouted",
         [&](VerificationReport& r) {
             // The whole-channel level is 7 dB down, but every other span matches the input. The
             // case expects one silent range, 60 s to 512.6 s (0:01:00-0:08:33), and no
             // misrouting.
             r.channels[R].comparedRmsDbfs = -27;
             for (size_t s = 2; s < 18; ++s)
                 silence(r.channels[R].spans[s]);
         },
         {"R is silent 0:01:00-0:08:33 where the input has sound"},
         "3 channels: R silent 0:01:00-0:08:33"},
        {"a channel misrouted as a whole is named so only",
         [&](VerificationReport& r) {
             // Every span and the whole channel sit 20 dB below the input. Only the misrouting is
             // expected, not span 2's silence.
             r.channels[R].comparedRmsDbfs = -40;
             for (auto& level : r.channels[R].spans) {
                 level.rmsDbfs = -40;
                 level.peakDbfs = -37;
             }
             silence(r.channels[R].spans[2]);
         },
         {"R does not match the input's R: RMS -40.0 dBFS against -20.0 dBFS"},
         "3 channels: all present, 0 clipped, R misrouted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report = Spanned();
        c.edit(report);
        ApplyVerificationRules(report);
        EXPECT_EQ(report.warnings, c.warnings);
        EXPECT_EQ(VerificationSummary(report), c.summary);
        // In every row, each channel counts as warned exactly when it has span faults.
        for (const auto& channel : report.channels)
            EXPECT_EQ(channel.Warned(), !channel.spanFaults.empty()) << channel.name;
    }
}

// DRC's gain changes with the program, so in each span only what differs from every channel's common gain counts.
TEST(VerificationRules, DrcGainInOneSpanIsNotAFaultInIt) {
    // Span 4 (120–122.6 s) is at -29 dBFS in every channel, 9 dB below the input. Without relative
    // levels that gives one warning per channel.
    VerificationReport report = Spanned();
    for (auto& channel : report.channels)
        channel.spans[4].rmsDbfs = -29;
    ApplyVerificationRules(report);
    EXPECT_EQ(report.warnings.size(), 3u) << "without DRC every channel is off there";
    report.levelsRelative = true;
    ApplyVerificationRules(report);
    EXPECT_TRUE(report.warnings.empty());
    // L and R stay 9 dB down and C is 20 dB down, so C is named 11.0 dB beyond the 9 dB all three
    // share.
    report.channels[C].spans[4].rmsDbfs = -40;
    ApplyVerificationRules(report);
    EXPECT_EQ(report.warnings, std::vector<std::string>{"C is 11.0 dB off the input's level 0:02:00-0:02:03"});
}

TEST(VerificationRules, EachChannelsOffsetAndWhetherItHolds) {
    const struct {
        const char* name;
        std::function<void(VerificationReport&)> edit;
        std::vector<std::optional<int>> offsets; // L, R, C
        bool cSteady;
        std::vector<std::string> warnings;
        std::string summary;
    } cases[] = {
        {"in step", [](VerificationReport&) {}, {0, 0, 0}, true, {}, "3 channels: all present, 0 clipped"},
        {"C late throughout",
         [](VerificationReport& r) {
             for (auto& level : r.channels[C].spans)
                 level.offset = 300;
         },
         {0, 0, 300},
         true,
         {"C starts 300 samples late against the input"},
         "3 channels: all present, 0 clipped, C 300 samples late"},
        {"L and R early alike, a few spans showing nothing: C is the one apart",
         [](VerificationReport& r) {
             // L and R are both 40 samples early, and two of their spans show no offset. Those
             // gaps leave the expected -40 in place. C's 0 is then 40 samples later than the
             // others, and it is named against the other channels rather than against the input.
             for (Row row : {L, R})
                 for (auto& level : r.channels[row].spans)
                     level.offset = -40;
             r.channels[L].spans[3].offset.reset();
             r.channels[R].spans[0].offset.reset();
         },
         {-40, -40, 0},
         true,
         {"C starts 40 samples late against the other channels"},
         "3 channels: all present, 0 clipped, C 40 samples late"},
        {"every channel as late as the others: the decoder's latency, no fault",
         [](VerificationReport& r) {
             for (auto& channel : r.channels)
                 for (auto& level : channel.spans)
                     level.offset = 1536;
         },
         {1536, 1536, 1536},
         true,
         {},
         "3 channels: all present, 0 clipped"},
        {"a common latency, and R 50 samples later still",
         [](VerificationReport& r) {
             // All three share 1536 samples, which is treated as latency. R's extra 50 is the only
             // thing named.
             for (auto& channel : r.channels)
                 for (auto& level : channel.spans)
                     level.offset = channel.name == "R" ? 1586 : 1536;
         },
         {1536, 1586, 1536},
         true,
         {"R starts 50 samples late against the other channels"},
         "3 channels: all present, 0 clipped, R 50 samples late"},
        {"C slips from 0:05:00 on",
         [](VerificationReport& r) {
             // Spans 10–20 (11 of 21) show 120 and spans 0–9 show 0. The case expects 120 as C's
             // offset, offsetSteady false, and a warning that gives both values with the times
             // they start.
             for (size_t s = 10; s < r.spans.size(); ++s)
                 r.channels[C].spans[s].offset = 120;
         },
         {0, 0, 120},
         false,
         {"C's offset against the input changes: 0 samples from 0:00:00, 120 samples from 0:05:00"},
         "3 channels: all present, 0 clipped, C offset varies"},
        {"no span shows one (a steady tone)",
         [](VerificationReport& r) {
             // When no span shows an offset, each channel's offset stays empty, without a warning.
             for (auto& channel : r.channels)
                 for (auto& level : channel.spans)
                     level.offset.reset();
         },
         {std::nullopt, std::nullopt, std::nullopt},
         true,
         {},
         "3 channels: all present, 0 clipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report = Spanned();
        c.edit(report);
        ApplyVerificationRules(report);
        for (Row row : {L, R, C})
            EXPECT_EQ(report.channels[row].offsetSamples, c.offsets[row]) << report.channels[row].name;
        EXPECT_EQ(report.channels[C].offsetSteady, c.cSteady);
        EXPECT_EQ(report.warnings, c.warnings);
        EXPECT_EQ(VerificationSummary(report), c.summary);
    }
}

TEST(VerificationRules, ALatencyEveryChannelSharesIsToldOnce) {
    VerificationReport report = Spanned();
    for (auto& channel : report.channels)
        for (auto& level : channel.spans)
            level.offset = 1536;
    // All three channels at 1536 give a common offset of 1536 with no warning. Each channel still
    // reports its own 1536 in the JSON.
    ApplyVerificationRules(report);
    EXPECT_EQ(report.commonOffsetSamples, 1536);
    EXPECT_EQ(CommonOffsetText(*report.commonOffsetSamples),
              "The outputs are 1536 samples later than FFmpeg's decode of the input, all channels alike.");
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, VerificationJson(JobDescription{}, &report)), "");
    EXPECT_EQ(root.get("common_offset_samples").get<double>(), 1536);
    EXPECT_EQ(root.get("channels").get(0).get("offset_samples").get<double>(), 1536);

    // No majority, no common latency: each channel's offset is its own again.
    report.channels[L].spans.assign(report.spans.size(), SpanLevel{-20, -17, -20, true, 0, -17});
    report.channels[R].spans.assign(report.spans.size(), SpanLevel{-20, -17, -20, true, 700, -17});
    ApplyVerificationRules(report);
    EXPECT_FALSE(report.commonOffsetSamples);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"R starts 700 samples late against the input",
                                                         "C starts 1536 samples late against the input"}));
}

// A mono or stereo programme carried in 5.1, or surrounds silent through a dialogue scene.
TEST(VerificationRules, SilentWhereTheInputIsSilentIsNoFault) {
    // Only C has sound, in both the output and the input, so the four other silent speakers and
    // the LFE are all silent as in the input.
    VerificationReport report = FiveOne({-INFINITY, -INFINITY, -15, -INFINITY, -INFINITY, -INFINITY},
                                        {-INFINITY, -INFINITY, -15, -INFINITY, -INFINITY, -INFINITY});
    ApplyVerificationRules(report);
    EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
    EXPECT_EQ(VerificationSummary(report), "6 channels: L, R, LFE, Ls, Rs silent, as in the input, 0 clipped");
    for (const auto& channel : report.channels)
        EXPECT_FALSE(channel.Warned()) << channel.name;
    // The tip for a channel silent as in the input says so in words.
    EXPECT_EQ(ChannelTip(report.channels[0], 2.0).find("Silent, as in the input") != std::string::npos, true);

    // Where the input has sound in that speaker, silence is a fault again.
    report.channels[1].inputRmsDbfs = -12;
    report.channels[1].inputPeakDbfs = -9;
    ApplyVerificationRules(report);
    EXPECT_EQ(VerificationSummary(report), "6 channels: R silent, L, LFE, Ls, Rs silent, as in the input, R misrouted");
    EXPECT_TRUE(report.channels[1].Warned());
}

// A render may leave a height, wide or rear silent; not a speaker the core has.
TEST(VerificationRules, ARenderMayLeaveSpeakersTheCoreLacksSilent) {
    VerificationReport report;
    report.render = true;
    // The core speakers are the 5.1 set. L is in it, so a silent L warns; Lrs, Ltf and Rtr are
    // not, so a render may leave them silent.
    report.inputSpeakers = {"L", "R", "C", "LFE", "Ls", "Rs"};
    report.inputDurationSeconds = 2.0;
    for (const char* name : {"L", "Lrs", "Ltf", "Rtr"})
        report.channels.push_back(Channel(name, -INFINITY));
    ApplyVerificationRules(report);
    EXPECT_EQ(VerificationSummary(report), "4 channels: L silent, Lrs, Ltf, Rtr silent, which a render may leave");
    EXPECT_EQ(report.warnings, std::vector<std::string>{"L is silent (digital silence)"});
    // Without the render flag the same four are listed as plain silent.
    report.render = false;
    ApplyVerificationRules(report);
    EXPECT_EQ(VerificationSummary(report), "4 channels: L, Lrs, Ltf, Rtr silent");
}

// Fold-downs of a render: L, R, C and the surrounds, each with a trim of its own against the core.
VerificationReport FoldedRender() {
    VerificationReport report = Spanned();
    report.render = true;
    for (const char* name : {"Ls", "Rs"}) {
        report.channels.push_back(Channel(name, -30, -30));
        report.channels.back().durationSeconds = 600;
        report.channels.back().spans.assign(report.spans.size(), SpanLevel{-30, -27, -30, true, 0, -27});
    }
    // The trim is added to the compared level and to each span's output RMS, but not to the input.
    // This leaves the surrounds 6 dB above the input throughout.
    const double trims[] = {0, 0, 0, 6, 6}; // the fold-down holds the heights the core has lowered
    for (size_t row = 0; row < report.channels.size(); ++row) {
        ChannelFigures& channel = report.channels[row];
        channel.folded = true;
        *channel.comparedRmsDbfs += trims[row];
        for (SpanLevel& level : channel.spans) {
            level.rmsDbfs += trims[row];
            // Input peaks are set 3 dB over the input RMS in each span.
            level.inputPeakDbfs = level.inputRmsDbfs + 3;
        }
    }
    // Surrounds that lean left in the input, more in some scenes than in others.
    for (size_t s = 0; s < report.spans.size(); ++s) {
        // Spans with s % 3 == 0 lean 2 dB and the rest lean 8 dB. Ls moves up by half the lean and
        // Rs down by half, in both input and output, so the gap between surrounds changes from
        // span to span but each keeps its 6 dB trim.
        const double lean = s % 3 == 0 ? 2 : 8;
        report.channels[3].spans[s].inputRmsDbfs += lean / 2;
        report.channels[3].spans[s].rmsDbfs += lean / 2;
        report.channels[4].spans[s].inputRmsDbfs -= lean / 2;
        report.channels[4].spans[s].rmsDbfs -= lean / 2;
    }
    return report;
}

enum RenderRow { kL, kR, kC, kLs, kRs };

// Each row edits a clean fold-down render and gives the exact warnings expected.
TEST(VerificationRules, FoldDownsAreJudgedAgainstTheirOwnTrim) {
    const struct {
        const char* name;
        std::function<void(VerificationReport&)> edit;
        std::vector<std::string> warnings;
    } cases[] = {
        {"a clean render, its surrounds 6 dB above the core's", [](VerificationReport&) {}, {}},
        {"a trim of 9 dB through the programme",
         [](VerificationReport& r) {
             *r.channels[kLs].comparedRmsDbfs += 3;
             for (auto& level : r.channels[kLs].spans)
                 level.rmsDbfs += 3;
         },
         {}},
        {"heights folded into L in some scenes only: 8 dB more there",
         [](VerificationReport& r) {
             // Every fourth span of L is 8 dB louder. For a fold-down this is not a fault.
             for (size_t s = 0; s < r.spans.size(); s += 4)
                 r.channels[kL].spans[s].rmsDbfs += 8;
         },
         {}},
        {"the front L silent for a minute, its heights playing on",
         [](VerificationReport& r) {
             for (size_t s : {4, 5, 6}) {
                 // A peak of minus infinity counts as silence even with a finite RMS. Spans 4–6
                 // run from 120 to 182.6 s, shown as 0:02:00-0:03:03.
                 r.channels[kL].spans[s].peakDbfs = -INFINITY;
                 r.channels[kL].spans[s].rmsDbfs = -32;
             }
         },
         {"L is silent 0:02:00-0:03:03 where the input has sound"}},
        {"C 20 dB down in one span",
         [](VerificationReport& r) { r.channels[kC].spans[9].rmsDbfs -= 20; },
         {"C is 20.0 dB off the input's level 0:04:30-0:04:33"}},
        {"the surrounds swapped, rears and heights left in place",
         [](VerificationReport& r) {
             // The whole span lists are swapped, and then the input levels are swapped back. Only
             // the outputs have traded places.
             std::swap(r.channels[kLs].spans, r.channels[kRs].spans);
             for (size_t s = 0; s < r.spans.size(); ++s)
                 std::swap(r.channels[kLs].spans[s].inputRmsDbfs, r.channels[kRs].spans[s].inputRmsDbfs);
         },
         {"Ls and Rs are swapped: each has the level of the other in the input"}},
        {"a fold-down far off as a whole",
         [](VerificationReport& r) { *r.channels[kR].comparedRmsDbfs -= 12; },
         {"R does not match the input's R: RMS -32.0 dBFS against -20.0 dBFS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report = FoldedRender();
        c.edit(report);
        ApplyVerificationRules(report);
        EXPECT_EQ(report.warnings, c.warnings);
    }
    // The same differences between two decodes of the same speakers are faults.
    VerificationReport strict = FoldedRender();
    for (auto& channel : strict.channels)
        channel.folded = false;
    ApplyVerificationRules(strict);
    EXPECT_EQ(VerificationSummary(strict), "5 channels: all present, 0 clipped, Ls, Rs misrouted");
}

TEST(VerificationRules, ASummaryWithoutComparisonSaysWhy) {
    // Without a comparison the summary ends with a semicolon and the reason, and the JSON repeats
    // both.
    VerificationReport report = FiveOne(kLevels, kLevels, false);
    report.notComparedReason = "FFmpeg cannot decode it";
    ApplyVerificationRules(report);
    const std::string summary =
        "6 channels: all present, 0 clipped; not compared with the input: FFmpeg cannot decode it";
    EXPECT_EQ(VerificationSummary(report), summary);
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, VerificationJson(JobDescription{}, &report)), "");
    EXPECT_EQ(root.get("summary").get<std::string>(), summary);
    EXPECT_EQ(root.get("not_compared_reason").get<std::string>(), "FFmpeg cannot decode it");

    // A fresh report with no reason gives null for not_compared_reason.
    report = FiveOne(kLevels, kLevels);
    ApplyVerificationRules(report);
    ASSERT_EQ(picojson::parse(root, VerificationJson(JobDescription{}, &report)), "");
    EXPECT_TRUE(root.get("not_compared_reason").is<picojson::null>());
}

TEST(VerificationRules, EachFileIsWhatTheJobAskedFor) {
    // The job asks for integer PCM, one channel, 48000 Hz and 24 bits. Each row gives the file
    // found and the fault text expected; several faults are joined by "; ".
    const FileFormat asked{true, 1, 48000, 24};
    const struct {
        const char* name;
        FileFormat found;
        std::string fault;
    } cases[] = {
        {"as asked", asked, ""},
        {"16-bit where 24 were asked", {true, 1, 48000, 16}, "16-bit, not 24-bit"},
        {"another rate and two channels", {true, 2, 44100, 24}, "44100 Hz, not 48000 Hz; 2 channels, not 1"},
        {"floating point", {false, 1, 48000, 0}, "not integer PCM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatFault(c.found, 1, 48000, 24), c.fault);
    }
    // With a rate and bit depth of 0 expected, 44100 Hz and 16 bits give no fault.
    EXPECT_EQ(FormatFault({true, 1, 44100, 16}, 1, 0, 0), "") << "nothing expected, nothing checked";

    VerificationReport report = FiveOne(kLevels, kLevels);
    report.channels[1].formatFault = "16-bit, not 24-bit";
    ApplyVerificationRules(report);
    // A format fault in one file replaces "all present, 0 clipped" in the summary with "R not as
    // asked".
    EXPECT_EQ(VerificationSummary(report), "6 channels: R not as asked");
    EXPECT_EQ(report.warnings, std::vector<std::string>{"R's file is not what the job asked for: 16-bit, not 24-bit"});
    report.channels[1].formatFault.clear();
    // A header with the same fault text is named as the RF64 file, and the summary says its header
    // is wrong.
    report.header = HeaderCheck{true, 6, 0x60F, 6, 0x60F, "16-bit, not 24-bit"};
    ApplyVerificationRules(report);
    EXPECT_EQ(VerificationSummary(report), "6 channels: all present, 0 clipped, RF64 header wrong");
    EXPECT_EQ(report.warnings, std::vector<std::string>{"RF64 file is not what the job asked for: 16-bit, not 24-bit"});
}

TEST(VerificationReportText, JsonGivesTheSpansFindingsAndOffsets) {
    VerificationReport report = Spanned();
    for (auto& level : report.channels[C].spans)
        level.offset = 300;
    // L is given no offset in any span, C is 300 late throughout, and R is silent in span 7.
    report.channels[R].spans[7].rmsDbfs = report.channels[R].spans[7].peakDbfs = -INFINITY;
    for (auto& level : report.channels[L].spans)
        level.offset.reset();
    ApplyVerificationRules(report);
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, VerificationJson(JobDescription{}, &report)), "");
    const auto& o = root.get<picojson::object>();
    EXPECT_EQ(o.at("compared_spans").get<double>(), 21);
    // 21 spans of 2.6 s each: 54.6 s compared.
    EXPECT_NEAR(o.at("compared_seconds").get<double>(), 21 * 2.6, 1e-9);
    const auto& channels = o.at("channels").get<picojson::array>();
    EXPECT_TRUE(channels[L].get("offset_samples").is<picojson::null>()) << "no span showed one";
    EXPECT_TRUE(channels[L].get("offset_steady").is<picojson::null>());
    EXPECT_EQ(channels[R].get("offset_samples").get<double>(), 0);
    EXPECT_EQ(channels[C].get("offset_samples").get<double>(), 300);
    EXPECT_TRUE(channels[C].get("offset_steady").get<bool>());
    EXPECT_EQ(channels[C].get("compared_rms_dbfs").get<double>(), -20);
    const auto& faults = channels[R].get("faults_in_spans").get<picojson::array>();
    ASSERT_EQ(faults.size(), 1u);
    // Span 7 runs from 210 to 212.6 s, and the JSON gives these bounds unrounded, unlike the
    // warning text.
    EXPECT_EQ(faults[0].get("from_seconds").get<double>(), 210);
    EXPECT_EQ(faults[0].get("to_seconds").get<double>(), 212.6);
    EXPECT_TRUE(faults[0].get("silent").get<bool>());
    EXPECT_TRUE(channels[C].get("faults_in_spans").get<picojson::array>().empty());

    // With levels not compared, the JSON gives no span count.
    report.levelsCompared = false;
    ASSERT_EQ(picojson::parse(root, VerificationJson(JobDescription{}, &report)), "");
    EXPECT_TRUE(root.get("compared_spans").is<picojson::null>()) << "levels not compared: no spans either";
}

TEST(VerificationRules, Rf64HeaderAgainstTheLayout) {
    const struct {
        const char* name;
        HeaderCheck header;
        // Rows give the header read, the file's channel count and mask, the layout's channel
        // count, the mask written if any, and the fault text. 0x607 has five bits set and 0x60F
        // six; 0x3F also has six but is not the written mask, and 0x7 has only three.
        bool matches;
    } cases[] = {
        {"patched mask", {true, 6, 0x60F, 6, 0x60F, ""}, true},
        {"launcher's own mask where none is written", {true, 5, 0x607, 5, std::nullopt, ""}, true},
        {"mask not the one written", {true, 6, 0x3F, 6, 0x60F, ""}, false},
        {"mask names fewer speakers", {true, 5, 0x7, 5, std::nullopt, ""}, false},
        {"channel count not the layout's", {true, 2, 0x3, 6, std::nullopt, ""}, false},
        {"unreadable", {false, 0, 0, 6, std::nullopt, ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerificationReport report = FiveOne(kLevels, kLevels, false);
        report.header = c.header;
        ApplyVerificationRules(report);
        EXPECT_EQ(report.header->Matches(), c.matches);
        EXPECT_EQ(VerificationSummary(report).find("RF64 header wrong") != std::string::npos, !c.matches);
    }
}

TEST(VerificationRules, UnreadableFileIsNamed) {
    VerificationReport report = FiveOne(kLevels, kLevels);
    // An unreadable file gives only "unreadable" in the summary and in its tip, with no levels.
    report.channels[2].read = false;
    ApplyVerificationRules(report);
    EXPECT_EQ(VerificationSummary(report), "6 channels: C unreadable");
    EXPECT_EQ(report.warnings, std::vector<std::string>{"C could not be read"});
    EXPECT_EQ(ChannelTip(report.channels[2], 2.0), "C: could not be read");
}

TEST(VerificationReportText, TipGivesTheChannelsFigures) {
    // Ls is at -24 against an input of -21, and Rs the other way round. The tip lists the figures
    // in a fixed order and ends with the swap.
    VerificationReport report = FiveOne({-9, -12, -15, -18, -24, -21}, kLevels);
    report.channels[4].clipped = 3;
    ApplyVerificationRules(report);
    EXPECT_EQ(ChannelTip(report.channels[4], 2.0),
              "Ls\nPeak -21.0 dBFS\nRMS -24.0 dBFS\nClipped samples 3\nDuration 2.00 s of 2.00 s\n"
              "Input's RMS -21.0 dBFS\nSwapped with Rs");
}

TEST(VerificationReportText, JsonReadsBackWithEveryFigure) {
    // LFE is silent, so its RMS has no finite value. JSON has no infinity, and the test expects
    // null there.
    VerificationReport report = FiveOne({-9, -12, -15, -INFINITY, -24, -21}, kLevels);
    report.channels[0].file = "C:\\out\\movie.01_L.wav";
    report.channels[0].clipped = 7;
    report.header = HeaderCheck{true, 6, 0x60F, 6, 0x60F, ""};
    ApplyVerificationRules(report);
    JobDescription job;
    job.input = "C:\\in\\movie \"1\".ac3";
    job.kind = "AC-3";
    job.layout = "5.1";
    job.bits = 24;
    job.drc = true;
    job.rf64 = true;
    job.command = "\"gst\" a ! b";
    job.elapsedSeconds = 1.5;
    // 5000000000 does not fit in 32 bits, so the size must survive as a double.
    job.inputBytes = 5000000000;
    job.inputModified = "2026-12-13T11:28:34.1234567Z";
    job.outputs = {{"C:\\out\\movie.rf64.wav", 4300000000, "2026-12-13T11:30:02.0000000Z"}};
    const std::string text = VerificationJson(job, &report);

    picojson::value root;
    ASSERT_EQ(picojson::parse(root, text), "") << text;
    const auto& o = root.get<picojson::object>();
    EXPECT_EQ(o.at("input").get<std::string>(), job.input);
    EXPECT_EQ(o.at("kind").get<std::string>(), "AC-3");
    EXPECT_EQ(o.at("layout").get<std::string>(), "5.1");
    EXPECT_EQ(o.at("bits").get<double>(), 24);
    EXPECT_TRUE(o.at("drc").get<bool>());
    // The job asked for DRC, but drcApplied was never set, so the two keys differ.
    EXPECT_FALSE(o.at("drc_applied").get<bool>());
    EXPECT_TRUE(o.at("rf64").get<bool>());
    EXPECT_EQ(o.at("command").get<std::string>(), job.command);
    EXPECT_EQ(o.at("elapsed_seconds").get<double>(), 1.5);
    EXPECT_EQ(o.at("input_bytes").get<double>(), 5000000000.0) << "sizes past 4 GB";
    EXPECT_EQ(o.at("input_modified").get<std::string>(), job.inputModified);
    EXPECT_EQ(o.at("outputs").get(0).get("file").get<std::string>(), "C:\\out\\movie.rf64.wav");
    EXPECT_EQ(o.at("outputs").get(0).get("bytes").get<double>(), 4300000000.0);
    EXPECT_TRUE(o.at("measured").get<bool>());
    EXPECT_TRUE(o.at("rf64_patch_error").is<picojson::null>());
    EXPECT_EQ(o.at("input_duration_seconds").get<double>(), 2.0);
    EXPECT_TRUE(o.at("rf64_header").get("matches").get<bool>());
    EXPECT_EQ(o.at("rf64_header").get("mask").get<double>(), 0x60F);
    const auto& channels = o.at("channels").get<picojson::array>();
    ASSERT_EQ(channels.size(), 6u);
    EXPECT_EQ(channels[0].get("file").get<std::string>(), "C:\\out\\movie.01_L.wav");
    EXPECT_EQ(channels[0].get("clipped_samples").get<double>(), 7);
    EXPECT_EQ(channels[0].get("rms_dbfs").get<double>(), -9);
    EXPECT_EQ(channels[0].get("input_rms_dbfs").get<double>(), -9);
    EXPECT_TRUE(channels[3].get("rms_dbfs").is<picojson::null>()) << "silence has no finite level";
    EXPECT_TRUE(channels[3].get("silent").get<bool>());
    EXPECT_EQ(channels[4].get("swapped_with").get<std::string>(), "Rs");
    EXPECT_TRUE(channels[1].get("swapped_with").is<picojson::null>());
    const auto& warnings = o.at("warnings").get<picojson::array>();
    ASSERT_EQ(warnings.size(), report.warnings.size());
    EXPECT_EQ(warnings[0].get<std::string>(), report.warnings[0]);
    EXPECT_EQ(o.at("summary").get<std::string>(), VerificationSummary(report));
}

// A TrueHD Atmos job as the window starts it, for the report's tests to vary.
JobDescription AtmosJob() {
    JobDescription job;
    job.input = "C:\\in\\movie.thd";
    job.kind = "TrueHD Atmos";
    job.layout = "7.1.4";
    job.bits = 32;
    job.drc = true;
    job.drcApplied = true;
    job.command = "\"gst\" a ! b";
    return job;
}

TEST(VerificationReportText, TheJobReadsBackAsItWasWritten) {
    JobDescription measured = AtmosJob();
    // The path mixes CJK characters, spaces, quotes and backslashes, and each must round-trip
    // exactly.
    measured.input = "D:\\电影\\影片 \"1\".thd";
    measured.rf64 = true;
    measured.command = "\"C:\\Program Files\\gst-launch-1.0.exe\" filesrc location=\"D:\\\\电影\\\\影片.thd\"";
    // 0.1 + 0.2 is not 0.3 in binary. The comparison demands the exact double back, so the text
    // must carry enough digits.
    measured.elapsedSeconds = 0.1 + 0.2;
    measured.inputBytes = 5000000000;
    measured.inputModified = "2026-12-13T11:28:34.1234567Z";
    measured.outputs = {{"D:\\电影\\影片 \"1\".rf64.wav", 4300000001, "2026-12-13T11:30:02.0000000Z"}};
    measured.headerPatchError = "The RF64 file's header keeps the launcher's channel mask: 另一个程序正在使用此文件。";

    JobDescription stopped;
    // A long UNC path, and outputs with zero size and no stamp, must read back unchanged as well.
    stopped.input = "\\\\?\\UNC\\server\\share\\movie.ac3";
    stopped.kind = "AC-3 / E-AC-3";
    stopped.layout = "2.0";
    stopped.bits = 16;
    stopped.outputs = {{"C:\\out\\movie.01_L.wav", 0, ""},
                       {"C:\\out\\movie.02_R.wav", 17, "2026-12-13T11:30:03.0000000Z"}};
    stopped.notWritten = {"C:\\out\\movie.04_LFE.wav", "C:\\out\\movie.rf64.wav"};

    const VerificationReport figures = FiveOne({-9, -12, -15, -INFINITY, -24, -21}, kLevels);
    const struct {
        const char* name;
        const JobDescription& job;
        const VerificationReport* figures;
    } cases[] = {
        {"measured, with CJK paths and a header patch error", measured, &figures},
        {"stopped measuring, no input stamp, files not written", stopped, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = VerificationJson(c.job, c.figures);
        const std::string schema = "\"schema\": " + std::to_string(kReportSchema) + ",";
        // The first quote in the text must open the schema key, so "schema" comes before every
        // other key.
        EXPECT_EQ(text.find(schema), text.find('"')) << "the schema comes first";
        const std::optional<ReportedJob> read = ReadReport(text);
        ASSERT_TRUE(read) << text;
        // Comparing with == needs every field of the job to read back as it was written.
        EXPECT_TRUE(read->job == c.job) << text;
        EXPECT_EQ(read->measured, c.figures != nullptr);
    }
}

TEST(VerificationReportText, AStoppedMeasuringKeepsTheJobAndClaimsNoFigures) {
    JobDescription job = AtmosJob();
    job.elapsedSeconds = 61.25;
    job.headerPatchError = "The RF64 file's header keeps the launcher's channel mask: in use";
    picojson::value root;
    // With no figures the report says it was not measured, keeps every job field, and leaves out
    // all the keys that only measuring gives.
    ASSERT_EQ(picojson::parse(root, VerificationJson(job, nullptr)), "");
    const auto& o = root.get<picojson::object>();
    EXPECT_FALSE(o.at("measured").get<bool>());
    EXPECT_EQ(o.at("input").get<std::string>(), job.input);
    EXPECT_EQ(o.at("layout").get<std::string>(), "7.1.4");
    EXPECT_EQ(o.at("elapsed_seconds").get<double>(), 61.25);
    EXPECT_EQ(o.at("rf64_patch_error").get<std::string>(), job.headerPatchError);
    for (const char* figure : {"channels", "warnings", "summary", "rf64_header", "input_duration_seconds"})
        EXPECT_EQ(o.count(figure), 0u) << figure;
}

} // namespace
