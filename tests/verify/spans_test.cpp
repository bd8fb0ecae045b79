/*
 * These tests cover how comparison spans are planned and taken. PlanSpans picks span lengths and
 * spacing from an input's length in seconds, SpanGrid lays that plan out in samples at a rate, and
 * FinalSpans gives the spans an input of a known sample count is compared in. SpanTaker collects
 * sums of squares and peaks per span from streamed blocks, and hands each span's middle excerpt to
 * a callback. FindOffset searches for the lag between an input excerpt and a wider output excerpt.
 * SpanBoard pairs the excerpts of input and output readers on different threads and tracks how far
 * each output has read.
 */
#include "verify/spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace {

// The default rate for Seconds and the rate the test tone is generated at.
constexpr int kRate = 48000;

// The division is done in double so fractions survive: 96000 samples at 48000 give 2.0 s, and
// 22050 at 44100 give 0.5 s.
double Seconds(int64_t samples, int rate = kRate) {
    return static_cast<double>(samples) / rate;
}

// The rules every plan keeps, checked on the spans an input of each length is compared in: from its start to its
// end, no stretch of 30 s or more left out, a fault of 40 s containing a whole span wherever it lies, and no more than
// a tenth of the input decoded; short inputs compared whole instead.
TEST(SpanPlan, EveryLengthIsCoveredWithinATenthAndNoGapOf30Seconds) {
    // The lengths sit on both sides of limits, such as 179.9, 180 and 180.1 around the 180 s point
    // where whole comparison stops, and run up to ten hours.
    const double lengths[] = {0.5, 2, 59.9, 60, 179.9, 180, 180.1, 209.9, 240.3, 600, 601.7, 3600, 10800, 36000};
    // Several rates, so that rounding seconds to samples lands differently on the same plan.
    for (int rate : {48000, 44100, 32000}) {
        for (double length : lengths) {
            SCOPED_TRACE(std::to_string(length) + " s at " + std::to_string(rate));
            const SpanPlan plan = PlanSpans(length);
            const SpanGrid grid(plan, rate);
            // Rounded to the nearest sample: 59.9 s at 44100 give 2641590 samples.
            const int64_t total = static_cast<int64_t>(std::llround(length * rate));
            const std::vector<FinalSpan> spans = FinalSpans(grid, total);
            ASSERT_FALSE(spans.empty());
            EXPECT_EQ(spans.front().span.start, 0);
            EXPECT_EQ(spans.back().span.end, total);
            EXPECT_EQ(plan.whole, length < 180) << "short inputs are compared whole";
            if (plan.whole) {
                // A whole plan decodes exactly the input's length, with no share taken.
                EXPECT_EQ(DecodedSeconds(plan, length), length);
                for (size_t i = 1; i < spans.size(); ++i)
                    EXPECT_EQ(spans[i].span.start, spans[i - 1].span.end) << "tiles leave nothing out";
                for (const FinalSpan& span : spans)
                    EXPECT_TRUE(span.span.Length() * 2 >= grid.Length() || spans.size() == 1)
                        << "a short last tile joins the one before";
                continue;
            }
            // The 1e-9 margin only absorbs floating-point error in the product.
            EXPECT_LE(DecodedSeconds(plan, length), kDecodedShare * length + 1e-9);
            double compared = 0, prerolls = 0;
            for (size_t i = 0; i < spans.size(); ++i) {
                const SampleSpan span = spans[i].span;
                // Span bounds are whole samples, so lengths may miss the limits by a fraction of a
                // sample; 1e-3 s allows for that.
                EXPECT_GE(Seconds(span.Length(), rate), kShortestSpanSeconds - 1e-3);
                EXPECT_LE(Seconds(span.Length(), rate), kLongestSpanSeconds + 1e-3);
                compared += Seconds(span.Length(), rate);
                if (i > 0) {
                    EXPECT_LT(Seconds(span.start - spans[i - 1].span.end, rate), 30.0) << "gap before span " << i;
                    EXPECT_GE(span.start, spans[i - 1].span.end) << "spans do not overlap";
                    // Each span after the first costs a preroll of decoding, which counts against
                    // the same tenth as the compared samples.
                    prerolls += plan.prerollSeconds;
                }
            }
            EXPECT_LE(compared + prerolls, kDecodedShare * length + 1e-9);
            // A fault of 40 s holds a whole span wherever it starts: from just after one span's start, it reaches
            // past the next one's end.
            EXPECT_LE(Seconds(spans.front().span.end, rate), 40.0);
            // The first span ends within 40 s, so a fault starting at 0 also holds a whole span.
            for (size_t i = 1; i < spans.size(); ++i)
                EXPECT_LT(Seconds(spans[i].span.end - spans[i - 1].span.start, rate), 40.0) << "span " << i;
        }
    }
    // A length of 0 stands for an input whose length is unknown.
    const SpanPlan unknown = PlanSpans(0);
    EXPECT_FALSE(unknown.whole) << "an input of unknown length is planned as a long one";
    // The plan made without a length must still keep to the tenth on long inputs.
    for (double length : {600.0, 3600.0, 36000.0})
        EXPECT_LE(DecodedSeconds(unknown, length), kDecodedShare * length) << length;
}

// A stream of noise-like samples: the same seed gives the same stream.
std::vector<float> Noise(size_t count, unsigned seed, float level = 0.3f) {
    // A fixed seed makes mt19937 repeat its sequence, so the two takes below see identical
    // samples.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    std::vector<float> samples(count);
    for (float& sample : samples)
        sample = uniform(random);
    return samples;
}

// Records one call of the taker's callback so excerpts can be compared after the run.
struct TakenExcerpt {
    size_t channel;
    size_t span;
    std::vector<float> samples;
};

// Sums and excerpts do not depend on how the stream is cut into blocks, to the last bit, and hold exactly the
// samples of their spans; an excerpt with a hole is never handed on.
TEST(SpanTaker, TakesTheSpansOfAStreamWhateverItsBlocks) {
    // Spans of 0.5 s every 2 s: at 8000 Hz that is 4000 samples every 16000, and a 7 s stream of
    // 56000 samples holds spans at 0, 16000, 32000 and 48000.
    SpanPlan plan;
    plan.spanSeconds = 0.5;
    plan.periodSeconds = 2;
    const int rate = 8000;
    const SpanGrid grid(plan, rate);
    const std::vector<float> stream = Noise(7 * rate, 1);
    // Excerpts run 300 samples on each side of a span's middle, 600 samples in all.
    const int64_t half = 300;

    // Feeds the whole stream through a fresh taker in blocks whose sizes cycle through the list,
    // clipping the last block to what is left and giving each block its absolute start index. It
    // returns the sums of channel 0.
    const auto take = [&](const std::vector<size_t>& blocks, std::vector<TakenExcerpt>& excerpts) {
        SpanTaker taker(grid, 1, half, [&](size_t channel, size_t span, std::vector<float> samples) {
            excerpts.push_back({channel, span, std::move(samples)});
        });
        size_t at = 0;
        for (size_t i = 0; at < stream.size(); ++i) {
            const size_t count = std::min(blocks[i % blocks.size()], stream.size() - at);
            taker.AddSamples(0, stream.data() + at, count, 1, 1.0, static_cast<int64_t>(at));
            at += count;
        }
        return taker.Sums()[0];
    };
    std::vector<TakenExcerpt> whole, pieces;
    const std::vector<SpanSums> once = take({stream.size()}, whole);
    // Odd sizes, so cuts fall inside spans and inside excerpts.
    const std::vector<SpanSums> cut = take({1, 999, 4000, 17, 333}, pieces);
    ASSERT_EQ(once.size(), 4u) << "spans at 0, 2, 4 and 6 s";
    ASSERT_EQ(cut.size(), once.size());
    for (size_t k = 0; k < once.size(); ++k) {
        SCOPED_TRACE(k);
        // Exact equality: the sums must not depend on where blocks were cut.
        EXPECT_EQ(once[k].sumOfSquares, cut[k].sumOfSquares);
        EXPECT_EQ(once[k].peak, cut[k].peak);
        EXPECT_EQ(once[k].count, 4000u);
        double sum = 0;
        float peak = 0;
        // Recomputes the span's sum of squares and peak directly in double as a reference.
        for (int64_t i = grid.At(k).start; i < grid.At(k).end; ++i) {
            sum += static_cast<double>(stream[static_cast<size_t>(i)]) * stream[static_cast<size_t>(i)];
            peak = std::max(peak, std::fabs(stream[static_cast<size_t>(i)]));
        }
        EXPECT_NEAR(once[k].sumOfSquares, sum, 1e-9);
        EXPECT_EQ(once[k].peak, peak);
    }
    ASSERT_EQ(whole.size(), 4u);
    ASSERT_EQ(pieces.size(), 4u);
    for (size_t k = 0; k < whole.size(); ++k) {
        EXPECT_EQ(whole[k].span, k);
        EXPECT_EQ(whole[k].samples, pieces[k].samples);
        // A span of 4000 samples has its middle 2000 after its start, so span 0's excerpt is
        // samples 1700 to 2299.
        const size_t middle = static_cast<size_t>(grid.At(k).start + 2000);
        EXPECT_EQ(whole[k].samples, std::vector<float>(stream.begin() + static_cast<long>(middle - half),
                                                       stream.begin() + static_cast<long>(middle + half)));
    }

    std::vector<TakenExcerpt> holed;
    SpanTaker taker(grid, 1, half, [&](size_t c, size_t s, std::vector<float> e) { holed.push_back({c, s, e}); });
    // Samples 1990 to 2009 are never given. Span 0 counts 4000 − 20 = 3980, and its excerpt, 1700
    // to 2299, has a hole, so only three excerpts arrive.
    taker.AddSamples(0, stream.data(), 1990, 1, 1.0, 0);
    taker.AddSamples(0, stream.data() + 2010, stream.size() - 2010, 1, 1.0, 2010);
    EXPECT_EQ(holed.size(), 3u) << "the first span's excerpt misses 20 samples";
    EXPECT_EQ(taker.Sums()[0][0].count, 3980u);
}

// Interleaved integers of each size give the levels of the same samples handed over one channel at a time.
TEST(SpanTaker, IntegerFramesGiveTheLevelsOfTheirSamples) {
    // One span from sample 100 to 900, giving 800 samples per channel.
    const SpanGrid grid = SpanGrid::Single({100, 900});
    for (unsigned bytes : {2u, 3u, 4u}) {
        SCOPED_TRACE(bytes);
        // Full scale is 2 to the power of one less than the bit width: 32768 for 2 bytes, 8388608
        // for 3, and 2^31 for 4.
        const double fullScale = std::ldexp(1.0, 8 * static_cast<int>(bytes) - 1);
        std::vector<unsigned char> data;
        std::vector<std::vector<double>> channels(2);
        std::mt19937 random(bytes);
        for (int frame = 0; frame < 1000; ++frame) {
            for (auto& channel : channels) {
                // The arithmetic right shift keeps the sign and leaves a value that fits in
                // `bytes` bytes; for 2 bytes the shift is 16.
                const int32_t value = static_cast<int32_t>(random()) >> (32 - 8 * bytes);
                channel.push_back(value / fullScale);
                // Writes the value little-endian, with the two channels interleaved within each
                // frame.
                for (unsigned i = 0; i < bytes; ++i)
                    data.push_back(static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i)));
            }
        }
        SpanTaker fromFrames(grid, 2, 10, {});
        fromFrames.AddIntegerPcm(data.data(), 400, bytes, 0);
        // The second part starts 400 frames in, at 400 × 2 channels × `bytes` bytes, so the span
        // from 100 to 900 crosses the split.
        fromFrames.AddIntegerPcm(data.data() + 400 * 2 * bytes, 600, bytes, 400);
        SpanTaker fromSamples(grid, 2, 10, {});
        for (size_t c = 0; c < 2; ++c)
            fromSamples.AddSamples(c, channels[c].data(), 1000, 1, 1.0, 0);
        for (size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(fromFrames.Sums()[c][0].count, 800u);
            EXPECT_EQ(fromFrames.Sums()[c][0].sumOfSquares, fromSamples.Sums()[c][0].sumOfSquares);
            EXPECT_EQ(fromFrames.Sums()[c][0].peak, fromSamples.Sums()[c][0].peak);
        }
        // Reached reports the position after the last frame given, here 1000.
        EXPECT_EQ(fromFrames.Reached(), 1000);
    }
}

// The output's excerpt around the input's: `offset` samples later, with `gain`.
std::vector<float> Shifted(const std::vector<float>& source, size_t from, int offset, float gain = 1) {
    // The output excerpt is wider than the input's by kOffsetWindow on each side. Element i takes
    // source[from − window + i − offset], so with an offset of 300 the input's first sample
    // appears at i = window + 300; places outside the source are zero.
    std::vector<float> excerpt(kExcerptSamples + 2 * kOffsetWindow);
    for (size_t i = 0; i < excerpt.size(); ++i) {
        const long at = static_cast<long>(from) - kOffsetWindow + static_cast<long>(i) - offset;
        excerpt[i] = at >= 0 && at < static_cast<long>(source.size()) ? gain * source[static_cast<size_t>(at)] : 0;
    }
    return excerpt;
}

std::vector<float> Lowpassed(std::vector<float> samples) {
    // Two one-pole passes at about 120 Hz of 48 kHz, as an LFE channel's content.
    for (int pass = 0; pass < 2; ++pass) {
        float state = 0;
        for (float& sample : samples)
            sample = state += 0.0156f * (sample - state);
    }
    for (float& sample : samples)
        sample *= 8;
    return samples;
}

TEST(FindOffset, FindsTheShiftOfNoiseLikeMaterialOnly) {
    const std::vector<float> noise = Noise(40000, 7);
    const std::vector<float> bass = Lowpassed(noise);
    // A 1 kHz sine at 48 kHz repeats every 48 samples, so many lags fit equally well and no single
    // offset should be reported.
    std::vector<float> tone(40000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 1000 * static_cast<double>(i) / kRate));
    const std::vector<float> other = Noise(40000, 8);
    const size_t from = 12000;
    const auto input = [&](const std::vector<float>& source) {
        return std::vector<float>(source.begin() + static_cast<long>(from),
                                  source.begin() + static_cast<long>(from) + kExcerptSamples);
    };
    const struct {
        const char* name;
        std::vector<float> input;
        std::vector<float> output;
        // Empty where FindOffset must report no offset.
        std::optional<int> offset;
    } cases[] = {
        {"in step", input(noise), Shifted(noise, from, 0), 0},
        {"300 samples late", input(noise), Shifted(noise, from, 300), 300},
        {"300 samples early", input(noise), Shifted(noise, from, -300), -300},
        {"at the window's edge", input(noise), Shifted(noise, from, -kOffsetWindow), -kOffsetWindow},
        {"late and 8 dB lower (DRC)", input(noise), Shifted(noise, from, 1234, 0.4f), 1234},
        {"band-limited like an LFE channel", input(bass), Shifted(bass, from, 150), 150},
        {"a steady tone repeats every period", input(tone), Shifted(tone, from, 300), std::nullopt},
        {"unrelated noise", input(noise), Shifted(other, from, 0), std::nullopt},
        {"beyond the window", input(noise), Shifted(noise, from, kOffsetWindow + 500), std::nullopt},
        {"silent output", input(noise), std::vector<float>(kExcerptSamples + 2 * kOffsetWindow), std::nullopt},
        {"silent input", std::vector<float>(kExcerptSamples), Shifted(noise, from, 0), std::nullopt},
        {"excerpts of the wrong sizes", input(noise), input(noise), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindOffset(c.input, c.output), c.offset);
    }
}

// Whichever reader comes second searches, from either thread, and each pair is searched once.
TEST(SpanBoard, PairsTheExcerptsOfBothReadersWhicheverComesFirst) {
    const std::vector<float> noise = Noise(60000, 3);
    const size_t spans = 12;
    // A board with two rows, each paired separately.
    SpanBoard board(2);
    const auto input = [&](size_t span) {
        const size_t from = 6000 + span * 3000;
        return std::vector<float>(noise.begin() + static_cast<long>(from),
                                  noise.begin() + static_cast<long>(from) + kExcerptSamples);
    };
    // Inputs go forward through the spans and outputs go backward, so for early spans the output
    // arrives second and for late spans the input does. Each pair's offset, row × 100 + span, is
    // distinct.
    std::thread inputs([&] {
        for (size_t span = 0; span < spans; ++span)
            for (size_t row = 0; row < 2; ++row)
                board.PutInput(row, span, input(span));
    });
    std::thread outputs([&] {
        for (size_t span = spans; span-- > 0;)
            for (size_t row = 0; row < 2; ++row)
                board.PutOutput(row, span, Shifted(noise, 6000 + span * 3000, static_cast<int>(row * 100 + span)));
    });
    inputs.join();
    outputs.join();
    for (size_t span = 0; span < spans; ++span)
        for (size_t row = 0; row < 2; ++row)
            EXPECT_EQ(board.Offset(row, span), static_cast<int>(row * 100 + span)) << row << ", " << span;
    // Span 12 lies beyond those put, so no offset exists for it.
    EXPECT_EQ(board.Offset(0, spans), std::nullopt) << "never put";
}

TEST(SpanBoard, TheInputWaitsOnlyForOutputsStillFollowed) {
    SpanBoard board(2);
    // No output has reported a position yet, so even position 1 is ahead of them.
    EXPECT_TRUE(board.OutputsBehind(1));
    board.OutputReached(0, 500);
    board.OutputReached(1, 300);
    // Position 300 is reached by both rows, at 500 and 300.
    EXPECT_FALSE(board.OutputsBehind(300));
    EXPECT_TRUE(board.OutputsBehind(400)) << "row 1 is behind";
    board.NotFollowed(1);
    EXPECT_FALSE(board.OutputsBehind(400)) << "a row read afterwards holds nothing up";
    // Row 0 is still followed and has reached only 500.
    EXPECT_TRUE(board.OutputsBehind(600));
    board.OutputsEnded();
    // Once the outputs have ended, no position waits for them.
    EXPECT_FALSE(board.OutputsBehind(600));
}

} // namespace
