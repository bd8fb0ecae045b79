#include "verify/spans.h"

#include <cmath>
#include <complex>

#include "wav/little_endian.h"

namespace {

// An excerpt quieter than this shows no offset: the decoders' noise floors would decide it.
constexpr double kQuietestExcerptDbfs = -60;
// The best match must be this close to a copy, and no other match outside its peak half as close.
constexpr double kLeastCorrelation = 0.8;
constexpr double kRunnerUpShare = 0.5;

int64_t Samples(double seconds, int rate) {
    return static_cast<int64_t>(std::llround(seconds * rate));
}

using Complex = std::complex<double>;

// Without std::complex's operator*, which checks every product for infinities and NaNs in a library call: the
// samples are finite, and that check cost most of the search.
Complex Times(const Complex& a, const Complex& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Each stage's turns side by side, so that a stage's butterflies read them in order: the stage of length L from
// L / 2 - 1 on, the same for every size, so the table of the largest size serves all smaller ones.
std::vector<Complex> StageTurns(size_t size, bool inverse) {
    std::vector<Complex> turns(size - 1);
    const double pi = std::acos(-1.0);
    for (size_t half = 1; half < size; half <<= 1)
        for (size_t k = 0; k < half; ++k)
            turns[half - 1 + k] =
                std::polar(1.0, (inverse ? pi : -pi) * static_cast<double>(k) / static_cast<double>(half));
    return turns;
}

// Built once for the excerpts' transform. No thread_local here: an object the runtime must destroy at a thread's
// end makes MinGW's runtime delete a thread key at exit, which hangs the process after a parallel batch.
constexpr size_t NextPowerOfTwo(size_t n) {
    size_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}
constexpr size_t kTableSize = NextPowerOfTwo(static_cast<size_t>(kExcerptSamples + 2 * kOffsetWindow));
const std::vector<Complex>& SharedTurns(bool inverse) {
    static const std::vector<Complex> forward = StageTurns(kTableSize, false);
    static const std::vector<Complex> backward = StageTurns(kTableSize, true);
    return inverse ? backward : forward;
}

// In place, radix 2; `data.size()` is a power of two.
void Fft(std::vector<Complex>& data, bool inverse) {
    const size_t size = data.size();
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    const std::vector<Complex> ownTurns = size > kTableSize ? StageTurns(size, inverse) : std::vector<Complex>{};
    const std::vector<Complex>& turns = size > kTableSize ? ownTurns : SharedTurns(inverse);
    for (size_t half = 1; half < size; half <<= 1) {
        const Complex* turn = turns.data() + half - 1;
        for (size_t start = 0; start < size; start += 2 * half) {
            Complex* even = data.data() + start;
            Complex* odd = even + half;
            for (size_t k = 0; k < half; ++k) {
                const Complex turned = Times(odd[k], turn[k]);
                odd[k] = even[k] - turned;
                even[k] += turned;
            }
        }
    }
}

} // namespace

SpanPlan PlanSpans(double lengthSeconds) {
    SpanPlan plan;
    if (lengthSeconds > 0 && lengthSeconds < kWholeBelowSeconds) {
        plan.whole = true;
        plan.periodSeconds = plan.spanSeconds;
        plan.prerollSeconds = 0;
        return plan;
    }
    // The grid's spans that start before the end, each after its pre-roll but the first, and the end span.
    const double runs = lengthSeconds > 0 ? std::ceil((lengthSeconds + kPrerollSeconds) / kSpanPeriodSeconds) + 1 : 0;
    // Unknown, the length is taken as at least 10 minutes: a bare TrueHD stream's bound from its size is seldom less.
    const double span =
        runs > 0 ? (kDecodedShare * lengthSeconds - (runs - 1) * kPrerollSeconds) / runs : kShortestSpanSeconds + 0.5;
    plan.spanSeconds = std::min(kLongestSpanSeconds, span);
    return plan;
}

double DecodedSeconds(const SpanPlan& plan, double lengthSeconds) {
    if (plan.whole)
        return lengthSeconds;
    double decoded = 0;
    for (double start = 0; start - plan.prerollSeconds < lengthSeconds; start += plan.periodSeconds)
        decoded += std::min(start + plan.spanSeconds, lengthSeconds) - std::max(0.0, start - plan.prerollSeconds);
    return decoded + lengthSeconds - std::max(0.0, lengthSeconds - plan.spanSeconds - plan.prerollSeconds);
}

SpanGrid::SpanGrid(const SpanPlan& plan, int rate)
    : period(Samples(plan.periodSeconds, rate)), length(Samples(plan.spanSeconds, rate)),
      preroll(Samples(plan.prerollSeconds, rate)), whole(plan.whole) {}

SpanGrid SpanGrid::Single(SampleSpan span) {
    SpanGrid grid;
    grid.offset = span.start;
    grid.length = span.Length();
    return grid;
}

SampleSpan SpanGrid::At(size_t k) const {
    if (period == 0)
        return k == 0 ? SampleSpan{offset, offset + length} : SampleSpan{INT64_MAX, INT64_MAX};
    const int64_t start = static_cast<int64_t>(k) * period;
    return {start, start + length};
}

size_t SpanGrid::First(int64_t position) const {
    if (period == 0)
        return position < offset + length ? 0 : 1;
    if (position < 0)
        return 0;
    size_t k = static_cast<size_t>(position / period);
    if (At(k).end <= position)
        ++k;
    return k;
}

SampleSpan EndSpan(const SpanGrid& grid, int64_t total) {
    return {std::max<int64_t>(0, total - grid.Length()), total};
}

std::vector<FinalSpan> FinalSpans(const SpanGrid& grid, int64_t total) {
    std::vector<FinalSpan> spans;
    if (grid.Whole()) {
        for (size_t k = 0; grid.At(k).start < total; ++k) {
            const SampleSpan tile{grid.At(k).start, std::min(grid.At(k).end, total)};
            if (!spans.empty() && tile.Length() * 2 < grid.Length()) {
                spans.back().span.end = tile.end;
                spans.back().grid.push_back(static_cast<long>(k));
            } else {
                spans.push_back({tile, {static_cast<long>(k)}});
            }
        }
        return spans;
    }
    const SampleSpan end = EndSpan(grid, total);
    for (size_t k = 0; grid.At(k).end <= end.start; ++k)
        spans.push_back({grid.At(k), {static_cast<long>(k)}});
    if (end.Length() > 0)
        spans.push_back({end, {-1}});
    return spans;
}

void SpanSums::Add(const SpanSums& other) {
    sumOfSquares += other.sumOfSquares;
    peak = std::max(peak, other.peak);
    count += other.count;
}

double SpanSums::Rms() const {
    return count ? std::sqrt(sumOfSquares / static_cast<double>(count)) : 0.0;
}

SpanTaker::SpanTaker(const SpanGrid& spanGrid, size_t channels, int64_t excerptHalf, Sink excerptSink)
    : grid(spanGrid), half(excerptHalf), sink(std::move(excerptSink)), sums(channels), excerpts(channels) {}

SampleSpan SpanTaker::ExcerptOf(size_t k) const {
    const SampleSpan span = grid.At(k);
    const int64_t middle = span.start + span.Length() / 2;
    return {middle - half, middle + half};
}

void SpanTaker::AddIntegerPcm(const unsigned char* data, size_t frames, unsigned bytesPerSample, int64_t position) {
    const size_t channels = sums.size();
    const size_t frameBytes = bytesPerSample * channels;
    const double scale = std::ldexp(1.0, 1 - 8 * static_cast<int>(bytesPerSample));
    for (size_t channel = 0; channel < channels; ++channel) {
        const unsigned char* first = data + channel * bytesPerSample;
        Walk(channel, position, frames,
             [&](size_t i) { return ReadLeSigned(first + i * frameBytes, bytesPerSample) * scale; });
    }
}

std::optional<int> FindOffset(const std::vector<float>& input, const std::vector<float>& output) {
    const size_t n = input.size();
    const size_t window = static_cast<size_t>(kOffsetWindow);
    if (n == 0 || output.size() != n + 2 * window)
        return std::nullopt;
    double inputEnergy = 0;
    for (float sample : input)
        inputEnergy += static_cast<double>(sample) * sample;
    if (inputEnergy / static_cast<double>(n) < std::pow(10.0, kQuietestExcerptDbfs / 10))
        return std::nullopt;

    // Both real excerpts in one complex transform: the output as the real part, the input as the imaginary one.
    const size_t size = NextPowerOfTwo(output.size());
    std::vector<Complex> both(size);
    for (size_t i = 0; i < output.size(); ++i)
        both[i] = Complex(output[i], i < n ? input[i] : 0.0f);
    Fft(both, false);
    std::vector<Complex> product(size);
    for (size_t k = 0; k < size; ++k) {
        const Complex mirrored = std::conj(both[(size - k) % size]);
        const Complex out = (both[k] + mirrored) * 0.5;
        const Complex in = Times(both[k] - mirrored, Complex(0, -0.5));
        product[k] = Times(std::conj(in), out);
    }
    Fft(product, true);

    // Each lag's match as a correlation coefficient, against the output's energy under the input at that lag.
    std::vector<double> energyBefore(output.size() + 1, 0.0);
    for (size_t i = 0; i < output.size(); ++i)
        energyBefore[i + 1] = energyBefore[i] + static_cast<double>(output[i]) * output[i];
    std::vector<double> match(2 * window + 1, 0.0);
    size_t best = 0;
    for (size_t lag = 0; lag < match.size(); ++lag) {
        const double energy = energyBefore[lag + n] - energyBefore[lag];
        if (energy > 0)
            match[lag] = product[lag].real() / static_cast<double>(size) / std::sqrt(inputEnergy * energy);
        if (match[lag] > match[best])
            best = lag;
    }
    if (match[best] < kLeastCorrelation)
        return std::nullopt;
    const double runnerUpLimit = kRunnerUpShare * match[best];
    size_t low = best, high = best;
    while (low > 0 && match[low - 1] > runnerUpLimit)
        --low;
    while (high + 1 < match.size() && match[high + 1] > runnerUpLimit)
        ++high;
    for (size_t lag = 0; lag < match.size(); ++lag)
        if ((lag < low || lag > high) && match[lag] >= runnerUpLimit)
            return std::nullopt;
    return static_cast<int>(best) - static_cast<int>(window);
}

void SpanBoard::PutInput(size_t row, size_t span, std::vector<float> excerpt) {
    Put(row, span, std::move(excerpt), &Pair::input, &Pair::output);
}

void SpanBoard::PutOutput(size_t row, size_t span, std::vector<float> excerpt) {
    Put(row, span, std::move(excerpt), &Pair::output, &Pair::input);
}

void SpanBoard::Put(size_t row, size_t span, std::vector<float> excerpt, std::vector<float> Pair::*mine,
                    std::vector<float> Pair::*other) {
    std::unique_lock<std::mutex> lock(mutex);
    Pair& pair = pairs[{row, span}];
    pair.*mine = std::move(excerpt);
    if (!(pair.*other).empty())
        Search(row, span, pair, lock);
}

// Outside the lock: the other reader goes on meanwhile.
void SpanBoard::Search(size_t row, size_t span, Pair& pair, std::unique_lock<std::mutex>& lock) {
    const std::vector<float> input = std::move(pair.input);
    const std::vector<float> output = std::move(pair.output);
    pair.input.clear();
    pair.output.clear();
    lock.unlock();
    const std::optional<int> offset = FindOffset(input, output);
    lock.lock();
    pairs[{row, span}].offset = offset;
}

std::optional<int> SpanBoard::Offset(size_t row, size_t span) const {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = pairs.find({row, span});
    return found == pairs.end() ? std::nullopt : found->second.offset;
}

void SpanBoard::OutputReached(size_t row, int64_t position) {
    std::lock_guard<std::mutex> lock(mutex);
    reached[row] = std::max(reached[row], position);
}

void SpanBoard::NotFollowed(size_t row) {
    std::lock_guard<std::mutex> lock(mutex);
    followed[row] = false;
}

void SpanBoard::OutputsEnded() {
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
}

bool SpanBoard::OutputsBehind(int64_t position) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (ended)
        return false;
    for (size_t row = 0; row < reached.size(); ++row)
        if (followed[row] && reached[row] < position)
            return true;
    return false;
}
