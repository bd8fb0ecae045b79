#pragma once

// Which stretches of the input FFmpeg decodes for the level comparison, what each stream holds in them, and the offset
// of an output channel against the input found from them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// At most this share of the input is decoded, pre-rolls included.
constexpr double kDecodedShare = 0.1;
// From one span's start to the next: no stretch between two spans reaches 30 s, so with spans of at most
// kLongestSpanSeconds a fault lasting 40 s contains a whole span wherever it lies.
constexpr double kSpanPeriodSeconds = 30;
constexpr double kLongestSpanSeconds = 3;
// A span shorter than this says too little about a level to judge it.
constexpr double kShortestSpanSeconds = 2;
// Decoded before a span and not compared: an AC-3 block needs the one before it, TrueHD its next restart.
constexpr double kPrerollSeconds = 0.25;
// Below this length a tenth leaves no room for spans of kShortestSpanSeconds every period, and decoding the whole
// input costs little: it is compared whole, in tiles of kLongestSpanSeconds.
constexpr double kWholeBelowSeconds = 180;

struct SpanPlan {
    double spanSeconds = kLongestSpanSeconds;
    double periodSeconds = kSpanPeriodSeconds; // spanSeconds when the spans tile the input
    double prerollSeconds = kPrerollSeconds;
    bool whole = false;
};

// The plan for an input of about `lengthSeconds` (0 when unknown: then spans as for a long input).
SpanPlan PlanSpans(double lengthSeconds);

// A stretch of a stream in samples, [start, end).
struct SampleSpan {
    int64_t start = 0;
    int64_t end = 0;

    int64_t Length() const { return end - start; }
};

// The plan's spans at one sample rate: span k of a regular grid starts at k periods; or one span alone.
class SpanGrid {
public:
    SpanGrid() = default;
    SpanGrid(const SpanPlan& plan, int rate);
    static SpanGrid Single(SampleSpan span);

    SampleSpan At(size_t k) const;
    // The first span that ends after `position`.
    size_t First(int64_t position) const;
    int64_t Length() const { return length; }
    int64_t Preroll() const { return preroll; }
    bool Whole() const { return whole; }

private:
    int64_t period = 0; // 0: the single span
    int64_t length = 0;
    int64_t preroll = 0;
    int64_t offset = 0;
    bool whole = false;
};

// What the last span of an input `total` samples long is: the grid's spans stop before it.
SampleSpan EndSpan(const SpanGrid& grid, int64_t total);

// The spans an input `total` samples long is compared in, in order: the grid's spans that end before the end span,
// then the end span; or, when whole, the tiles, with a last tile shorter than half a tile joined to the one before.
// `grid` holds the index into the grid of each, and -1 for the end span; a joined tile lists both of its indices.
struct FinalSpan {
    SampleSpan span;
    std::vector<long> grid;
};
std::vector<FinalSpan> FinalSpans(const SpanGrid& grid, int64_t total);

// The seconds FFmpeg decodes of an input `lengthSeconds` long under `plan`, pre-rolls included.
double DecodedSeconds(const SpanPlan& plan, double lengthSeconds);

// One channel's level in one span.
struct SpanSums {
    double sumOfSquares = 0;
    double peak = 0;
    uint64_t count = 0;

    void Add(const SpanSums& other);
    double Rms() const;
};

// Samples around a span's middle, to search the offset in: kExcerptSamples of the input against kExcerptSamples +
// 2 * kOffsetWindow of an output, so offsets up to kOffsetWindow either way are found.
constexpr int64_t kExcerptSamples = 4096;
constexpr int64_t kOffsetWindow = 2048;

// Takes one stream's samples in order of position and keeps what falls in the grid's spans: per channel each span's
// sums, and the excerpt of `excerptHalf` samples either side of the span's middle, handed to `sink` once whole.
class SpanTaker {
public:
    using Sink = std::function<void(size_t channel, size_t span, std::vector<float> excerpt)>;

    SpanTaker(const SpanGrid& grid, size_t channels, int64_t excerptHalf, Sink sink);

    // `frames` interleaved frames of little-endian signed integers of `bytesPerSample`, the first at `position`.
    void AddIntegerPcm(const unsigned char* data, size_t frames, unsigned bytesPerSample, int64_t position);
    // `count` samples of one channel, `step` apart, full scale 1.0 after `scale`, the first at `position`.
    template <typename Sample>
    void AddSamples(size_t channel, const Sample* samples, size_t count, size_t step, double scale, int64_t position) {
        Walk(channel, position, count, [&](size_t i) { return static_cast<double>(samples[i * step]) * scale; });
    }

    // [channel][grid span]
    const std::vector<std::vector<SpanSums>>& Sums() const { return sums; }
    // The position after the last sample taken.
    int64_t Reached() const { return reached; }

private:
    struct Excerpt {
        size_t span = SIZE_MAX;
        std::vector<float> samples;
        int64_t filled = 0;
    };

    template <typename Read> void Walk(size_t channel, int64_t position, size_t count, Read read);
    SampleSpan ExcerptOf(size_t k) const;

    SpanGrid grid;
    int64_t half;
    Sink sink;
    std::vector<std::vector<SpanSums>> sums;
    std::vector<Excerpt> excerpts;
    int64_t reached = 0;
};

template <typename Read> void SpanTaker::Walk(size_t channel, int64_t position, size_t count, Read read) {
    const int64_t end = position + static_cast<int64_t>(count);
    if (end > reached)
        reached = end;
    std::vector<SpanSums>& spans = sums[channel];
    Excerpt& excerpt = excerpts[channel];
    for (size_t k = grid.First(position);; ++k) {
        const SampleSpan span = grid.At(k);
        if (span.start >= end)
            return;
        if (spans.size() <= k)
            spans.resize(k + 1);
        SpanSums& into = spans[k];
        double sum = into.sumOfSquares;
        double peak = into.peak;
        const int64_t from = std::max(position, span.start), to = std::min(end, span.end);
        for (int64_t at = from; at < to; ++at) {
            const double sample = read(static_cast<size_t>(at - position));
            sum += sample * sample;
            peak = std::max(peak, sample < 0 ? -sample : sample);
        }
        into.sumOfSquares = sum;
        into.peak = peak;
        into.count += static_cast<uint64_t>(std::max<int64_t>(0, to - from));

        const SampleSpan around = ExcerptOf(k);
        const int64_t first = std::max(position, around.start), last = std::min(end, around.end);
        if (first >= last)
            continue;
        if (excerpt.span != k) {
            excerpt.span = k;
            excerpt.samples.assign(static_cast<size_t>(around.Length()), 0.0f);
            excerpt.filled = 0;
        }
        for (int64_t at = first; at < last; ++at)
            excerpt.samples[static_cast<size_t>(at - around.start)] =
                static_cast<float>(read(static_cast<size_t>(at - position)));
        excerpt.filled += last - first;
        if (excerpt.filled == around.Length() && sink) {
            sink(channel, k, std::move(excerpt.samples));
            excerpt = Excerpt{};
        }
    }
}

// The offset of `output` against `input` where the output holds the input's samples `offset` positions later (a late
// output is positive): `output` holds kOffsetWindow samples more than `input` on either side. Nothing where the
// excerpts are near silence, do not match, or match at several offsets (a steady tone).
std::optional<int> FindOffset(const std::vector<float>& input, const std::vector<float>& output);

// Pairs each span's excerpt of the input with the same span's excerpt of each output channel as the two threads that
// read them find them, and searches the offset once both are there, so neither keeps a whole file's excerpts. It also
// tells the input's reader how far the outputs have been read, so it need not run far ahead of them.
class SpanBoard {
public:
    static constexpr size_t kEndSpan = SIZE_MAX;

    explicit SpanBoard(size_t rows) : reached(rows, 0), followed(rows, true) {}

    void PutInput(size_t row, size_t span, std::vector<float> excerpt);
    void PutOutput(size_t row, size_t span, std::vector<float> excerpt);
    std::optional<int> Offset(size_t row, size_t span) const;

    void OutputReached(size_t row, int64_t position);
    // The row's file is read after the launcher, not while it writes.
    void NotFollowed(size_t row);
    // Every output has been read as far as it will be while the input is read.
    void OutputsEnded();
    // The outputs are still being read and some row has not reached `position`.
    bool OutputsBehind(int64_t position) const;

private:
    struct Pair {
        std::vector<float> input;
        std::vector<float> output;
        std::optional<int> offset;
    };
    void Put(size_t row, size_t span, std::vector<float> excerpt, std::vector<float> Pair::*mine,
             std::vector<float> Pair::*other);
    void Search(size_t row, size_t span, Pair& pair, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex;
    std::map<std::pair<size_t, size_t>, Pair> pairs;
    std::vector<int64_t> reached;
    std::vector<bool> followed;
    bool ended = false;
};
