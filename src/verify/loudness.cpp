#include "verify/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "layouts/speakers.h"
#include "wav/little_endian.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

// Two doubles or four floats side by side: one SSE2 register on x86-64 (GCC's and Clang's vector extension), plain
// numbers where there is no SSE. Wrapped in a struct because i686 passes a bare vector by another ABI and warns at
// every function that takes one.
template <typename Element> struct Vector {
    typedef Element Lanes __attribute__((vector_size(16)));
    typedef std::conditional_t<sizeof(Element) == 8, long long, int> Whole;
    typedef Whole Bits __attribute__((vector_size(16)));
    Lanes lanes;

    static Vector Load(const Element* at) {
        Vector vector;
        std::memcpy(&vector.lanes, at, sizeof vector.lanes);
        return vector;
    }
    static Vector All(Element value) { return {Lanes{} + value}; }
    void Store(Element* at) const { std::memcpy(at, &lanes, sizeof lanes); }
    Element operator[](int lane) const { return lanes[lane]; }
    Element Largest() const {
        Element largest = lanes[0];
        for (std::size_t i = 1; i < sizeof(Lanes) / sizeof(Element); ++i)
            largest = std::max(largest, lanes[i]);
        return largest;
    }
};

template <typename E> Vector<E> operator+(const Vector<E>& a, const Vector<E>& b) {
    return {a.lanes + b.lanes};
}
template <typename E> Vector<E> operator-(const Vector<E>& a, const Vector<E>& b) {
    return {a.lanes - b.lanes};
}
template <typename E> Vector<E> operator*(const Vector<E>& a, const Vector<E>& b) {
    return {a.lanes * b.lanes};
}
template <typename E> Vector<E> Larger(const Vector<E>& a, const Vector<E>& b) {
    return {a.lanes > b.lanes ? a.lanes : b.lanes};
}
// The sign bit cleared.
template <typename E> Vector<E> Magnitude(const Vector<E>& a) {
    using Bits = typename Vector<E>::Bits;
    const Bits sign = Bits{} + std::numeric_limits<typename Vector<E>::Whole>::min();
    return {reinterpret_cast<typename Vector<E>::Lanes>(reinterpret_cast<Bits>(a.lanes) & ~sign)};
}

using Pair = Vector<double>;
using Quad = Vector<float>;

constexpr double kPi = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
};

// BS.1770-4's two stages derived for any rate from the analogue prototypes, as libebur128 derives them.
Biquad PreFilter(double rate) {
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// The RLB high-pass keeps its numerator 1, -2, 1 unnormalised, as libebur128 does and BS.1770-4's table at 48 kHz.
Biquad RlbFilter(double rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

template <std::size_t A, std::size_t B>
std::array<double, A + B - 1> Times(const std::array<double, A>& a, const std::array<double, B>& b) {
    std::array<double, A + B - 1> product{};
    for (std::size_t i = 0; i < A; ++i)
        for (std::size_t j = 0; j < B; ++j)
            product[i + j] += a[i] * b[j];
    return product;
}

// libebur128's interpolator: 49 taps of a Hann-windowed sinc, tap j in phase j % factor, coefficients it drops as zero
// left out. Phase 0 is then the sample itself, which the sample peak covers.
constexpr unsigned kInterpolationTaps = 49;

double InterpolationTap(unsigned j, unsigned factor) {
    const double m = static_cast<double>(j) - static_cast<double>(kInterpolationTaps - 1) / 2.0;
    double c = 1.0;
    if (std::fabs(m) > 0.000001)
        c = std::sin(m * kPi / factor) / (m * kPi / factor);
    c *= 0.5 * (1 - std::cos(2 * kPi * j / (kInterpolationTaps - 1)));
    return std::fabs(c) > 0.000001 ? c : 0.0;
}

// Phase p's tap t, which weighs the sample t places back.
double PhaseTap(unsigned p, unsigned t, unsigned factor) {
    return InterpolationTap(t * factor + p, factor);
}

// In floats, as libebur128 interpolates, four outputs at a time. Where the count is no multiple of four the first
// outputs taken are those of samples before `x`, counted already (or silence at the start).
std::ptrdiff_t FirstOutput(std::ptrdiff_t count) {
    return count % 4 ? count % 4 - 4 : 0;
}

// Four times: phases 1 and 3 mirror each other and phase 2 is symmetric, so with s = x[n-t] + x[n-11+t] and
// d = x[n-t] - x[n-11+t] the larger of phases 1 and 3 is |sum of s times half their taps' sum| + |sum of d times half
// their taps' difference|, and phase 2 is the sum of s times its taps: 18 products where the phases take 36.
constexpr std::size_t kQuarterSpan = 12;
float QuarterPeak(const float* x, std::ptrdiff_t count, const float* taps) {
    Quad largest = Quad::All(0);
    for (std::ptrdiff_t n = FirstOutput(count); n < count; n += 4) {
        const float* at = x + n;
        // Even and odd taps apart, so that no output waits on a long chain of additions.
        Quad sums[2] = {Quad::All(0), Quad::All(0)}, differences[2] = {sums[0], sums[0]},
             middle[2] = {sums[0], sums[0]};
        for (std::size_t t = 0; t < kQuarterSpan / 2; ++t) {
            const Quad a = Quad::Load(at - t), b = Quad::Load(at - (kQuarterSpan - 1) + t);
            const Quad both = a + b;
            sums[t % 2] = sums[t % 2] + Quad::All(taps[t]) * both;
            differences[t % 2] = differences[t % 2] + Quad::All(taps[6 + t]) * (a - b);
            middle[t % 2] = middle[t % 2] + Quad::All(taps[12 + t]) * both;
        }
        largest = Larger(largest, Larger(Magnitude(sums[0] + sums[1]) + Magnitude(differences[0] + differences[1]),
                                         Magnitude(middle[0] + middle[1])));
    }
    return largest.Largest();
}

// Twice: phase 1 is symmetric, 24 taps taken as 12 products of sums.
constexpr std::size_t kHalfSpan = 24;
float HalfPeak(const float* x, std::ptrdiff_t count, const float* taps) {
    Quad largest = Quad::All(0);
    for (std::ptrdiff_t n = FirstOutput(count); n < count; n += 4) {
        const float* at = x + n;
        Quad middle[3] = {Quad::All(0), Quad::All(0), Quad::All(0)};
        for (std::size_t t = 0; t < kHalfSpan / 2; ++t)
            middle[t % 3] =
                middle[t % 3] + Quad::All(taps[t]) * (Quad::Load(at - t) + Quad::Load(at - (kHalfSpan - 1) + t));
        largest = Larger(largest, Magnitude((middle[0] + middle[1]) + middle[2]));
    }
    return largest.Largest();
}

// The largest magnitude of `count` samples, and the largest sum of two neighbours' magnitudes.
struct Extent {
    double largest = 0;
    double largestPair = 0;
};

Extent ExtentOf(const double* x, std::size_t count) {
    Pair largest = Pair::All(0), pairs = largest;
    std::size_t i = 0;
    for (; i + 3 <= count; i += 2) {
        const Pair here = Magnitude(Pair::Load(x + i)), next = Magnitude(Pair::Load(x + i + 1));
        largest = Larger(largest, here);
        pairs = Larger(pairs, here + next);
    }
    Extent extent{largest.Largest(), pairs.Largest()};
    for (; i < count; ++i) {
        extent.largest = std::max(extent.largest, std::fabs(x[i]));
        if (i + 1 < count)
            extent.largestPair = std::max(extent.largestPair, std::fabs(x[i]) + std::fabs(x[i + 1]));
    }
    return extent;
}

double LargestMagnitude(const double* x, std::size_t count) {
    Pair even = Pair::All(0), odd = even;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        even = Larger(even, Magnitude(Pair::Load(x + i)));
        odd = Larger(odd, Magnitude(Pair::Load(x + i + 2)));
    }
    double largest = Larger(even, odd).Largest();
    for (; i < count; ++i)
        largest = std::max(largest, std::fabs(x[i]));
    return largest;
}

// Below this a stage's state is flushed to zero at a block's end, as libebur128 flushes denormals: a recursion decaying
// after the sound stops would reach them and crawl, or hold a limit cycle there for ever.
constexpr double kFlushBelow = 1e-100;

// Results that would be denormal are zero while the filters run (only flush-to-zero: the first SSE2 processors fault
// on denormals-are-zero), so that no block crawls before the flush; without SSE the flush alone does it.
class FlushToZero {
public:
#if defined(__SSE2__)
    FlushToZero() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | _MM_FLUSH_ZERO_ON);
    }
    ~FlushToZero() {
        _mm_setcsr(saved);
    }

private:
    unsigned saved;
#else
    FlushToZero() {}
    ~FlushToZero() {}
#endif
};

double EnergyOfLufs(double lufs) {
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

double LufsOfEnergy(double energy) {
    return 10.0 * std::log10(energy) - 0.691;
}

std::optional<double> Audible(double energy) {
    return energy >= EnergyOfLufs(kAbsoluteGateLufs) ? std::optional<double>(LufsOfEnergy(energy)) : std::nullopt;
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

// Blocks of 100 ms in a momentary (400 ms) and a short-term (3 s) window, and short-term windows from one LRA block
// to the next (1 s), as libebur128 steps them.
constexpr std::size_t kMomentaryBlocks = 4;
constexpr std::size_t kShortTermBlocks = 30;
constexpr std::size_t kRangeStepBlocks = 10;

// The mean of `length` blocks ending at `last` (inclusive).
double Window(const std::vector<double>& sums, std::size_t last, std::size_t length) {
    double sum = 0;
    for (std::size_t i = last + 1 - length; i <= last; ++i)
        sum += sums[i];
    return sum / static_cast<double>(length);
}

// The blocks above the absolute gate and above `relative` times the mean of those, as BS.1770-4 and Tech 3342 gate.
std::vector<double> Gated(const std::vector<double>& blocks, double relative) {
    std::vector<double> audible;
    const double absolute = EnergyOfLufs(kAbsoluteGateLufs);
    for (double energy : blocks)
        if (energy >= absolute)
            audible.push_back(energy);
    if (audible.empty())
        return audible;
    const double threshold = Mean(audible) * relative;
    std::vector<double> kept;
    for (double energy : audible)
        if (energy >= threshold)
            kept.push_back(energy);
    return kept;
}

// BS.1770-4: the relative gate 10 LU below the loudness of the blocks above the absolute gate.
std::optional<double> Integrated(const std::vector<double>& momentary) {
    const std::vector<double> kept = Gated(momentary, 0.1);
    return kept.empty() ? std::nullopt : std::optional<double>(LufsOfEnergy(Mean(kept)));
}

// EBU Tech 3342 as libebur128 computes it: the relative gate 20 LU down, from the 10th to the 95th percentile, each
// percentile taken at the nearest block.
std::optional<double> Range(const std::vector<double>& shortTerm) {
    std::vector<double> kept = Gated(shortTerm, 0.01);
    if (kept.empty())
        return std::nullopt;
    std::sort(kept.begin(), kept.end());
    const double last = static_cast<double>(kept.size() - 1);
    const double low = kept[static_cast<std::size_t>(last * 0.1 + 0.5)];
    const double high = kept[static_cast<std::size_t>(last * 0.95 + 0.5)];
    return LufsOfEnergy(high) - LufsOfEnergy(low);
}

} // namespace

ChannelLoudness::ChannelLoudness(unsigned sampleRate)
    : rate(sampleRate), blockSamples(std::max<std::size_t>(1, (sampleRate + 5) / 10)),
      oversampling(sampleRate < 96000    ? 4
                   : sampleRate < 192000 ? 2
                                         : 1),
      blockEnd(blockSamples) {
    const double r = static_cast<double>(sampleRate);
    const Biquad pre = PreFilter(r), rlb = RlbFilter(r);
    // The stages' numerators, the pre-filter's over its b0 (whose square scales the energies instead), and the first
    // recursion's D(-z) make one FIR in front; each recursion 1/D(z) is then run as D(-z) / (D(z) D(-z)), whose
    // denominator 1 + (2 a2 - a1^2) z^-2 + a2^2 z^-4 ties every sample only to those two and four places back. The
    // even and odd samples follow their own recursions, side by side in one register, which halves the chain of
    // dependent multiplications and subtractions that limits a filter's speed.
    weighting.fir = Times(Times(std::array<double, 3>{rlb.b0, rlb.b1, rlb.b2},
                                std::array<double, 3>{1.0, pre.b1 / pre.b0, pre.b2 / pre.b0}),
                          std::array<double, 3>{1.0, -pre.a1, pre.a2});
    weighting.p1 = 2 * pre.a2 - pre.a1 * pre.a1;
    weighting.q1 = pre.a2 * pre.a2;
    weighting.e1 = -rlb.a1;
    weighting.e2 = rlb.a2;
    weighting.p2 = 2 * rlb.a2 - rlb.a1 * rlb.a1;
    weighting.q2 = rlb.a2 * rlb.a2;
    weighting.gain = pre.b0 * pre.b0;

    if (oversampling == 4) {
        for (unsigned t = 0; t < kQuarterSpan / 2; ++t) {
            const double first = PhaseTap(1, t, 4), mirrored = PhaseTap(1, kQuarterSpan - 1 - t, 4);
            interpolation.taps[t] = static_cast<float>((first + mirrored) / 2);
            interpolation.taps[6 + t] = static_cast<float>((first - mirrored) / 2);
            interpolation.taps[12 + t] = static_cast<float>(PhaseTap(2, t, 4));
        }
    } else if (oversampling == 2) {
        for (unsigned t = 0; t < kHalfSpan / 2; ++t)
            interpolation.taps[t] = static_cast<float>(PhaseTap(1, t, 2));
    }
    // Each phase's two middle taps weigh two neighbours, which together are at most the largest pair; the rest weigh
    // samples no larger than the largest. Above the exact bound by more than rounding to floats can add.
    const std::size_t span = oversampling == 4 ? kQuarterSpan : kHalfSpan;
    for (unsigned p = 1; p < oversampling; ++p) {
        std::vector<double> magnitudes;
        for (unsigned t = 0; t < span; ++t)
            magnitudes.push_back(std::fabs(PhaseTap(p, t, oversampling)));
        std::size_t middle = 0;
        for (std::size_t t = 1; t + 1 < span; ++t)
            if (std::min(magnitudes[t], magnitudes[t + 1]) > std::min(magnitudes[middle], magnitudes[middle + 1]))
                middle = t;
        const double low = std::min(magnitudes[middle], magnitudes[middle + 1]);
        const double high = std::max(magnitudes[middle], magnitudes[middle + 1]);
        double rest = -low - high;
        for (double magnitude : magnitudes)
            rest += magnitude;
        interpolation.bounds[p - 1] = {low * (1 + 1e-5), (high - low + rest) * (1 + 1e-5)};
    }
}

template <typename Fill> void ChannelLoudness::Add(std::size_t samples, Fill fill) {
    for (std::size_t done = 0; done < samples;) {
        const std::size_t fresh = std::min(samples - done, kChunk - waiting);
        fill(buffer.data() + kHistory + waiting, done, fresh);
        Take(fresh);
        done += fresh;
    }
}

// `fresh` samples follow the one waiting, if any, in the buffer.
void ChannelLoudness::Take(std::size_t fresh) {
    const double* first = buffer.data() + kHistory + waiting;
    for (std::size_t at = 0; at < fresh; at += kPeakStretch)
        TakePeaks(first + at, std::min(kPeakStretch, fresh - at));
    count += fresh;
    const std::size_t total = waiting + fresh;
    Weight(total / 2);
    waiting = total % 2;
    const std::size_t used = total - waiting;
    std::memmove(buffer.data(), buffer.data() + used, (kHistory + waiting) * sizeof(double));
}

// `x` has kHistory samples before it.
void ChannelLoudness::TakePeaks(const double* x, std::size_t samples) {
    const double largest = LargestMagnitude(x, samples);
    samplePeak = std::max(samplePeak, largest);
    if (oversampling == 1)
        return;
    // Interpolated only where the filter's bound could pass the peak so far, which quiet and steady stretches cannot:
    // first bounded by the largest sample alone, which a pair of neighbours never exceeds twice, then by the pairs.
    const std::size_t span = oversampling == 4 ? kQuarterSpan : kHalfSpan;
    const double peak = std::max(samplePeak, interpolatedPeak);
    const double largestInWindow = std::max(largest, LargestMagnitude(x - span, span));
    if (Bounded(largestInWindow * 2, largestInWindow) <= peak)
        return;
    const Extent window = ExtentOf(x - span, samples + span);
    if (Bounded(window.largestPair, window.largest) <= peak)
        return;
    std::array<float, kHistory + kPeakStretch> floats;
    const double* history = x - kHistory;
    for (std::size_t i = 0; i < kHistory + samples; ++i)
        floats[i] = static_cast<float>(history[i]);
    const float* from = floats.data() + kHistory;
    const std::ptrdiff_t outputs = static_cast<std::ptrdiff_t>(samples);
    const float interpolated = oversampling == 4 ? QuarterPeak(from, outputs, interpolation.taps.data())
                                                 : HalfPeak(from, outputs, interpolation.taps.data());
    interpolatedPeak = std::max(interpolatedPeak, static_cast<double>(interpolated));
}

double ChannelLoudness::Bounded(double largestPair, double largest) const {
    double bound = 0;
    for (const Bound& phase : interpolation.bounds)
        bound = std::max(bound, phase.pair * largestPair + phase.single * largest);
    return bound;
}

namespace {

// `pairs` pairs of samples from `x`, which has six samples of history before it, through the K-weighting; returns
// `before` plus each output's square, the even samples' in the first lane.
Pair Filtered(const ChannelLoudness::Weighting& weighting, std::array<double, 8>& state, const double* x,
              std::size_t pairs, const Pair& before) {
    Pair squares = before;
    const std::array<double, 7>& f = weighting.fir;
    const Pair f0 = Pair::All(f[0]), f1 = Pair::All(f[1]), f2 = Pair::All(f[2]), f3 = Pair::All(f[3]),
               f4 = Pair::All(f[4]), f5 = Pair::All(f[5]), f6 = Pair::All(f[6]);
    const Pair p1 = Pair::All(weighting.p1), q1 = Pair::All(weighting.q1), e1 = Pair::All(weighting.e1),
               e2 = Pair::All(weighting.e2), p2 = Pair::All(weighting.p2), q2 = Pair::All(weighting.q2);
    Pair y1 = Pair::Load(&state[0]), y2 = Pair::Load(&state[2]), z1 = Pair::Load(&state[4]), z2 = Pair::Load(&state[6]);
    for (std::size_t k = 0; k < pairs; ++k, x += 2) {
        const Pair in =
            ((f0 * Pair::Load(x) + f1 * Pair::Load(x - 1)) + (f2 * Pair::Load(x - 2) + f3 * Pair::Load(x - 3))) +
            ((f4 * Pair::Load(x - 4) + f5 * Pair::Load(x - 5)) + f6 * Pair::Load(x - 6));
        const Pair y = (in - q1 * y2) - p1 * y1;
        // The second stage's D(-z) takes each sample's predecessor: the odd one of the pair before for the even one.
        const Pair v = (y + e2 * y1) + e1 * Pair{Pair::Lanes{y1[1], y[0]}};
        const Pair z = (v - q2 * z2) - p2 * z1;
        squares = squares + z * z;
        y2 = y1;
        y1 = y;
        z2 = z1;
        z1 = z;
    }
    y1.Store(&state[0]);
    y2.Store(&state[2]);
    z1.Store(&state[4]);
    z2.Store(&state[6]);
    return squares;
}

} // namespace

void ChannelLoudness::Weight(std::size_t pairs) {
    const FlushToZero flush;
    const double* x = buffer.data() + kHistory;
    Pair squares = Pair::Load(blockSquares.data());
    while (pairs > 0) {
        const uint64_t left = blockEnd - weighted;
        if (left >= 2) {
            const std::size_t run = static_cast<std::size_t>(std::min<uint64_t>(pairs, left / 2));
            squares = Filtered(weighting, filterState, x, run, squares);
            x += 2 * run;
            pairs -= run;
            weighted += 2 * run;
            if (weighted == blockEnd) {
                squares.Store(blockSquares.data());
                EndBlock();
                squares = Pair::All(0);
            }
            continue;
        }
        // A block of an odd length ends between the two samples of this pair.
        const Pair own = Filtered(weighting, filterState, x, 1, Pair::All(0));
        blockSquares = {squares[0] + own[0], squares[1]};
        EndBlock();
        squares = Pair{Pair::Lanes{0, own[1]}};
        x += 2;
        --pairs;
        weighted += 2;
    }
    squares.Store(blockSquares.data());
}

void ChannelLoudness::EndBlock() {
    energies.push_back(static_cast<float>(BlockSum() / static_cast<double>(blockSamples)));
    blockSquares = {0, 0};
    blockEnd += blockSamples;
    // Each stage apart: the pre-filter's state dies away long before the high-pass's.
    for (auto stage = filterState.begin(); stage != filterState.end(); stage += 4)
        if (std::all_of(stage, stage + 4, [](double v) { return std::fabs(v) < kFlushBelow; }))
            std::fill(stage, stage + 4, 0.0);
}

double ChannelLoudness::BlockSum() const {
    return (blockSquares[0] + blockSquares[1]) * weighting.gain;
}

std::size_t ChannelLoudness::WholeBlocks() const {
    return static_cast<std::size_t>(count / blockSamples);
}

double ChannelLoudness::BlockEnergy(std::size_t block) const {
    if (block < energies.size())
        return energies[block];
    if (block > energies.size())
        return 0;
    double sum = BlockSum();
    if (waiting) {
        const FlushToZero flush;
        // The even sample of a pair needs nothing of the odd one after it: a silent partner gives its square.
        std::array<double, 8> x{};
        std::copy(buffer.begin() + kHistory - 6, buffer.begin() + kHistory + 1, x.begin());
        std::array<double, 8> state = filterState;
        sum += Filtered(weighting, state, x.data() + 6, 1, Pair::All(0))[0] * weighting.gain;
    }
    return sum / static_cast<double>(blockSamples);
}

double ChannelLoudness::TruePeak() const {
    return std::max(samplePeak, interpolatedPeak);
}

namespace {

// `Stride` 0: `stride` is read at run time; otherwise fixed, as for a file of one channel, so that the loop vectorizes.
template <unsigned Bytes, std::size_t Stride>
void Convert(double* __restrict into, const unsigned char* __restrict data, std::size_t samples, std::size_t stride) {
    // A power of two: exact.
    constexpr double scale = 1.0 / static_cast<double>(uint32_t{1} << (8 * Bytes - 1));
    const std::size_t step = Stride ? Stride : stride;
    for (std::size_t i = 0; i < samples; ++i)
        into[i] = ReadLeSigned(data + i * step, Bytes) * scale;
}

template <unsigned Bytes, std::size_t Stride> auto Converter(const unsigned char* data, std::size_t stride) {
    return [=](double* into, std::size_t from, std::size_t samples) {
        Convert<Bytes, Stride>(into, data + from * stride, samples, stride);
    };
}

} // namespace

void ChannelLoudness::AddIntegers(const unsigned char* data, std::size_t samples, std::size_t stride,
                                  unsigned bytesPerSample) {
    switch (bytesPerSample) {
    case 2:
        return stride == 2 ? Add(samples, Converter<2, 2>(data, stride)) : Add(samples, Converter<2, 0>(data, stride));
    case 3:
        return stride == 3 ? Add(samples, Converter<3, 3>(data, stride)) : Add(samples, Converter<3, 0>(data, stride));
    case 4:
        return stride == 4 ? Add(samples, Converter<4, 4>(data, stride)) : Add(samples, Converter<4, 0>(data, stride));
    }
}

void ChannelLoudness::AddSamples(const double* values, std::size_t samples, std::size_t step) {
    Add(samples, [&](double* into, std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            into[i] = values[(from + i) * step];
    });
}

void ChannelLoudness::AddSamples(const float* values, std::size_t samples, std::size_t step) {
    Add(samples, [&](double* into, std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            into[i] = static_cast<double>(values[(from + i) * step]);
    });
}

void MeasureLoudnessOfPcm(const unsigned char* data, std::size_t bytes, unsigned bytesPerSample,
                          std::vector<ChannelLoudness>& channels) {
    FeedIntegerPcm(data, bytes, bytesPerSample, channels);
}

LoudnessFigures ProgrammeLoudness(const std::vector<WeightedChannel>& channels) {
    LoudnessFigures figures;
    std::size_t blocks = 0;
    for (const WeightedChannel& channel : channels) {
        if (!channel.weight || !channel.loudness)
            continue;
        figures.weights.emplace_back(channel.name, *channel.weight);
        blocks = std::max(blocks, channel.loudness->WholeBlocks());
    }
    // Each 100 ms block's weighted sum over the channels.
    std::vector<double> sums(blocks, 0.0);
    for (const WeightedChannel& channel : channels) {
        if (!channel.weight || !channel.loudness)
            continue;
        for (std::size_t i = 0; i < blocks; ++i)
            sums[i] += *channel.weight * channel.loudness->BlockEnergy(i);
    }

    std::vector<double> momentary;
    for (std::size_t last = kMomentaryBlocks - 1; last < blocks; ++last)
        momentary.push_back(Window(sums, last, kMomentaryBlocks));
    std::vector<double> shortTerm, stepped;
    for (std::size_t last = kShortTermBlocks - 1; last < blocks; ++last) {
        shortTerm.push_back(Window(sums, last, kShortTermBlocks));
        if ((last + 1 - kShortTermBlocks) % kRangeStepBlocks == 0)
            stepped.push_back(shortTerm.back());
    }
    figures.integratedLufs = Integrated(momentary);
    figures.rangeLu = Range(stepped);
    if (!momentary.empty())
        figures.maxMomentaryLufs = Audible(*std::max_element(momentary.begin(), momentary.end()));
    if (!shortTerm.empty())
        figures.maxShortTermLufs = Audible(*std::max_element(shortTerm.begin(), shortTerm.end()));
    for (double energy : stepped)
        figures.shortTerm.push_back(Audible(energy));
    figures.shortTermStepSeconds = 0.1 * kRangeStepBlocks;
    return figures;
}

std::optional<double> LoudnessWeight(const std::string& speakerName) {
    const std::optional<SpeakerPlace> place = SpeakerPlaceOfName(speakerName);
    if (!place)
        return std::nullopt;
    const int side = std::abs(place->azimuth);
    return place->layer == 'M' && side >= 60 && side <= 120 ? 1.41 : 1.0;
}
