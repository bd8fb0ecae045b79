/*
 * Turns measured channel figures into verdicts and text. ApplyVerificationRules resets every
 * derived field, then, when levels were compared, runs CompareLevels, FindSpanFaults and
 * FindOffsets in that order, because span faults skip channels already marked swapped or
 * misrouted. It then writes the warnings, which VerificationSummary and ChannelTip restate as a
 * status line and a tooltip. Levels are compared through Comparable, which maps every level below
 * a floor, -infinity included, to one value. ChannelMeter's integer path sums squares exactly in
 * 128 bits, block by block, so its figures do not depend on how samples are split across calls.
 */
#include "verify/figures.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "wav/little_endian.h"
#include "wav/rf64_header.h"

namespace {

// 2^(8 * bytes - 1): 32768 for 2 bytes, 8388608 for 3, 2147483648 for 4.
double FullScale(unsigned bytesPerSample) {
    return std::ldexp(1.0, static_cast<int>(8 * bytesPerSample - 1));
}

// Silence is named rather than printed as -inf, which the report page and its readers must never see.
std::string Decibels(double dbfs) {
    // ToDbfs gives -infinity for a zero level, and isfinite is false for it.
    if (!std::isfinite(dbfs))
        return "digital silence";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", dbfs);
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string Join(const std::vector<std::string>& names, const char* separator) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : separator) + name;
    return text;
}

// Below this every level is the same silence: a decoder's noise floor (-118 dBFS RMS) and digital zero must agree.
constexpr double kLevelFloorDbfs = kSilenceDbfs - 10;

// With kSilenceDbfs at -90 the floor is -100: -118 and -infinity both become -100, while -40 stays
// -40, so a noise floor and digital zero compare equal.
double Comparable(double dbfs) {
    return std::isfinite(dbfs) ? std::max(dbfs, kLevelFloorDbfs) : kLevelFloorDbfs;
}

// Takes a copy so the caller's order is kept. Callers only pass a non-empty vector. With {7, 1, 5,
// 3}, sorting gives {1, 3, 5, 7}, middle is 2, and the result is (3 + 5) / 2 = 4.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double LevelTolerance(const ChannelFigures& channel) {
    return channel.Folded() ? kFoldedLevelToleranceDb : kLevelToleranceDb;
}

// "Ls" for "Rs", "R" for "L": the speaker across the room; nothing for the centre and the LFE.
std::string Mirror(const std::string& name) {
    // "LFE" is excluded explicitly because it starts with 'L'. Only the first letter changes, so
    // the result never equals its argument.
    if (name.empty() || name == "LFE" || (name[0] != 'L' && name[0] != 'R'))
        return {};
    return (name[0] == 'L' ? "R" : "L") + name.substr(1);
}

// A folded pair is swapped when, in most spans where the input leans clearly to one side, the output leans to the
// other: a fold-down's levels move with its trims, a balance keeps its side.
bool BalanceSwapped(const ChannelFigures& a, const ChannelFigures& b) {
    // Spans are paired by index up to the shorter list. A tie between swapped and straight spans,
    // or no usable span, means not swapped.
    size_t swapped = 0, straight = 0;
    for (size_t s = 0; s < a.spans.size() && s < b.spans.size(); ++s) {
        const SpanLevel& x = a.spans[s];
        const SpanLevel& y = b.spans[s];
        // A span where either is silent tells a dropout, which the spans name, not a side.
        if (!x.complete || !y.complete || !(x.inputRmsDbfs >= kSoundDbfs) || !(y.inputRmsDbfs >= kSoundDbfs) ||
            !(x.peakDbfs >= kSilenceDbfs) || !(y.peakDbfs >= kSilenceDbfs))
            continue;
        // Positive when the input leans to `a`. For example, a -10 and b -20 give +10, which
        // passes the kBalanceDb test.
        const double input = x.inputRmsDbfs - y.inputRmsDbfs;
        if (std::fabs(input) < kBalanceDb)
            continue;
        const double output = Comparable(x.rmsDbfs) - Comparable(y.rmsDbfs);
        // The output's lean is turned to the opposite side of the input's, so a swapped span
        // yields a positive value. With input +10 and outputs a -25, b -15, output is -10, flipped
        // to 10, which is at least 1.5, so the span counts as swapped.
        if ((input > 0 ? -output : output) >= kSwappedBalanceDb)
            ++swapped;
        else
            ++straight;
    }
    return swapped > straight;
}

// An incomplete span never counts as having input sound.
bool InputHasSound(const SpanLevel& level) {
    return level.complete && level.inputRmsDbfs >= kSoundDbfs;
}

// A channel whose level differs only through spans where it is silent and the input is not has dropouts, which the
// spans name with their times, rather than another channel's sound.
bool AgreesOutsideDropouts(const ChannelFigures& channel, double gain) {
    // Levels are summed as powers (10^(dB/10)), not as averaged decibels, so the ratio gives the
    // level difference of all counted spans together.
    double output = 0, input = 0;
    size_t dropouts = 0, counted = 0;
    for (const SpanLevel& level : channel.spans) {
        if (!level.complete)
            continue;
        // A span whose input has sound but whose output peak is below silence is a dropout and is
        // left out of the sums.
        if (InputHasSound(level) && !(level.peakDbfs >= kSilenceDbfs)) {
            ++dropouts;
            continue;
        }
        output += std::pow(10.0, Comparable(level.rmsDbfs) / 10);
        input += std::pow(10.0, Comparable(level.inputRmsDbfs) / 10);
        ++counted;
    }
    // Without any dropout, whole-channel agreement was already tested by the caller, so this check
    // adds nothing. With nothing counted there is no level to compare.
    if (!dropouts || !counted)
        return false;
    // For example, outputs -20 and -20 against inputs -20 and -20 give 10 * log10(1) = 0, which
    // agrees when the gain is 0.
    return std::fabs(10 * std::log10(output / input) - gain) <= LevelTolerance(channel);
}

void CompareLevels(VerificationReport& report) {
    // Only channels that were read and have both a compared and an input RMS take part. Misrouted
    // is later read only for these, which is why it may dereference both values.
    std::vector<ChannelFigures*> compared;
    for (auto& channel : report.channels)
        if (channel.read && channel.inputRmsDbfs && channel.comparedRmsDbfs)
            compared.push_back(&channel);
    if (compared.empty())
        return;
    // DRC lowers every channel alike, so only the levels relative to that common gain must agree.
    double gain = 0;
    // The common gain is the median of per-channel output-minus-input differences over channels
    // where both are above silence. Differences of -3, -3 and -4 dB give -3. When every channel is
    // silent, the gain stays 0.
    if (report.levelsRelative) {
        std::vector<double> differences;
        for (const auto* channel : compared)
            if (*channel->comparedRmsDbfs > kSilenceDbfs && *channel->inputRmsDbfs > kSilenceDbfs)
                differences.push_back(*channel->comparedRmsDbfs - *channel->inputRmsDbfs);
        if (!differences.empty())
            gain = Median(differences);
    }
    // The gain goes on the input's level before the floor, so that silence stays silence under DRC.
    const auto agrees = [&](const ChannelFigures& output, const ChannelFigures& input) {
        return std::fabs(Comparable(*output.comparedRmsDbfs) - Comparable(*input.inputRmsDbfs + gain)) <=
               LevelTolerance(output);
    };
    // A channel is wrong only when neither its whole level nor its level outside dropouts agrees.
    std::vector<ChannelFigures*> wrong;
    for (auto* channel : compared)
        if (!agrees(*channel, *channel) && !AgreesOutsideDropouts(*channel, gain))
            wrong.push_back(channel);
    // Folded mirror pairs are tested for swapping by balance whether or not they are wrong. The
    // swappedWith checks let each channel join at most one pair.
    for (auto* channel : compared) {
        if (!channel->Folded() || !channel->swappedWith.empty())
            continue;
        for (auto* other : compared)
            if (other->Folded() && other->name == Mirror(channel->name) && other->swappedWith.empty() &&
                BalanceSwapped(*channel, *other)) {
                channel->swappedWith = other->name;
                other->swappedWith = channel->name;
            }
    }
    // Among the wrong channels, the first later one whose level matches this one's input, and
    // whose input matches this one's level, becomes its partner. For example, outputs L -20 and R
    // -30 against inputs L -30 and R -20 pair as swapped. The inner loop stops once wrong[i] is
    // paired.
    for (size_t i = 0; i < wrong.size(); ++i) {
        for (size_t j = i + 1; j < wrong.size() && wrong[i]->swappedWith.empty(); ++j) {
            if (!wrong[j]->swappedWith.empty() || !agrees(*wrong[i], *wrong[j]) || !agrees(*wrong[j], *wrong[i]))
                continue;
            wrong[i]->swappedWith = wrong[j]->name;
            wrong[j]->swappedWith = wrong[i]->name;
        }
    }
    // Any wrong channel left without a partner, from either pairing pass, is misrouted.
    for (auto* channel : wrong)
        channel->misrouted = channel->swappedWith.empty();
}

// The gain DRC put on every channel in span `s`; 0 without DRC.
double SpanGain(const VerificationReport& report, size_t s) {
    if (!report.levelsRelative)
        return 0;
    // The same median as CompareLevels, but within one span and only over complete spans.
    std::vector<double> differences;
    for (const auto& channel : report.channels) {
        if (!channel.read || channel.spans.size() <= s)
            continue;
        const SpanLevel& level = channel.spans[s];
        if (level.complete && level.rmsDbfs > kSilenceDbfs && level.inputRmsDbfs > kSilenceDbfs)
            differences.push_back(level.rmsDbfs - level.inputRmsDbfs);
    }
    return differences.empty() ? 0 : Median(differences);
}

// What a folded channel's fold-down differs by from the input's through the programme: its trims, told apart from a
// fault by being the same in most spans.
double FoldedTrim(const ChannelFigures& channel, const std::vector<double>& gains) {
    // Each difference removes span s's common gain first, so `gains` must have an entry for every
    // span of the channel. FindSpanFaults only calls this for channels with exactly as many spans
    // as the report. The result is 0 when no span has sound on both sides.
    std::vector<double> differences;
    for (size_t s = 0; s < channel.spans.size(); ++s) {
        const SpanLevel& level = channel.spans[s];
        if (InputHasSound(level) && level.rmsDbfs > kSilenceDbfs)
            differences.push_back(level.rmsDbfs - gains[s] - level.inputRmsDbfs);
    }
    return differences.empty() ? 0 : Median(differences);
}

// Only a channel that matches its input as a whole is judged span by span: the others are named already.
void FindSpanFaults(VerificationReport& report) {
    // Each span's gain is computed once for all channels.
    const size_t count = report.spans.size();
    std::vector<double> gains(count);
    for (size_t s = 0; s < count; ++s)
        gains[s] = SpanGain(report, s);
    for (auto& channel : report.channels) {
        // Channels already marked silent, misrouted or swapped are not judged again here, and
        // neither are channels whose span count differs from the report's.
        if (!channel.read || channel.silent || channel.misrouted || !channel.swappedWith.empty() ||
            channel.spans.size() != count)
            continue;
        const double trim = channel.Folded() ? FoldedTrim(channel, gains) : 0;
        const double tolerance = channel.Folded() ? kFoldedSpanToleranceDb : kSpanToleranceDb;
        // Whether the last fault may be extended. Any span that is fine, or where the input has no
        // sound, closes it.
        bool open = false;
        for (size_t s = 0; s < count; ++s) {
            const SpanLevel& level = channel.spans[s];
            if (!InputHasSound(level)) {
                open = false;
                continue;
            }
            // Silence in a span is judged by the output's peak, not its RMS.
            const bool silent = !(level.peakDbfs >= kSilenceDbfs);
            // For example, output -30 with span gain -2, trim 0 and input -20 gives -30 + 2 -
            // (-20) = -8, beyond kSpanToleranceDb.
            const double difference = Comparable(level.rmsDbfs) - gains[s] - trim - Comparable(level.inputRmsDbfs);
            if (!silent && std::fabs(difference) <= tolerance) {
                open = false;
                continue;
            }
            // Only a fault of the same kind is extended. Silent spans 3 and 4 followed by an
            // off-level span 5 give two faults: silent 3-4, then off 5.
            if (open && channel.spanFaults.back().silent == silent) {
                SpanFault& fault = channel.spanFaults.back();
                fault.endSeconds = report.spans[s].endSeconds;
                // A fault keeps the largest absolute difference among its spans.
                fault.differenceDb = std::max(fault.differenceDb, std::fabs(difference));
                continue;
            }
            channel.spanFaults.push_back(
                {report.spans[s].startSeconds, report.spans[s].endSeconds, silent, std::fabs(difference)});
            open = true;
        }
    }
}

void FindOffsets(VerificationReport& report) {
    // Counts, per offset, the channels whose spans all show that one offset.
    std::map<int, size_t> steady;
    size_t showing = 0;
    for (auto& channel : report.channels) {
        std::map<int, size_t> seen;
        for (const SpanLevel& level : channel.spans)
            if (level.offset)
                ++seen[*level.offset];
        if (seen.empty())
            continue;
        // The map is ordered by offset and max_element returns the first largest count, so a tie
        // goes to the smaller offset.
        const auto most = std::max_element(seen.begin(), seen.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        channel.offsetSamples = most->first;
        // Steady only when every span that shows an offset shows the same one. Channels showing no
        // offset keep the values ApplyVerificationRules reset.
        channel.offsetSteady = seen.size() == 1;
        ++showing;
        if (channel.offsetSteady)
            ++steady[most->first];
    }
    // A latency the decoder or renderer puts on every channel is no channel's fault: only a channel that differs
    // from the others is.
    for (const auto& [offset, channels] : steady)
        if (2 * channels > showing)
            report.commonOffsetSamples = offset;
}

// A channel's offset against the others: against the input where they show none.
std::optional<int> OwnOffset(const VerificationReport& report, const ChannelFigures& channel) {
    if (!channel.offsetSamples)
        return std::nullopt;
    // A channel at 1540 against a common 1536 gives 4. Without a common offset the channel's own
    // offset is returned unchanged.
    return *channel.offsetSamples - report.commonOffsetSamples.value_or(0);
}

bool InputSilent(const ChannelFigures& channel) {
    // An unknown input peak does not count as silent.
    return channel.inputPeakDbfs && !(*channel.inputPeakDbfs >= kSilenceDbfs);
}

// Silent where the input is silent too, or a speaker a render may leave silent: one the input has no own of.
bool SilenceAllowed(const VerificationReport& report, const ChannelFigures& channel) {
    if (InputSilent(channel))
        return true;
    // In a render, a channel whose name is absent from inputSpeakers may be silent. An empty list
    // lets every silent channel of a render through.
    return report.render && std::find(report.inputSpeakers.begin(), report.inputSpeakers.end(), channel.name) ==
                                report.inputSpeakers.end();
}

bool SilentAsInput(const ChannelFigures& channel) {
    return channel.silent && InputSilent(channel);
}

// "0:03:30-0:04:03 and 0:07:00-0:07:03": the channel's stretches of one kind.
std::string FaultStretches(const ChannelFigures& channel, bool silent) {
    std::vector<std::string> stretches;
    for (const SpanFault& fault : channel.spanFaults)
        if (fault.silent == silent)
            stretches.push_back(StretchText(fault.startSeconds, fault.endSeconds));
    return Join(stretches, " and ");
}

std::string OffsetText(int offset) {
    // A positive offset is late and a negative one early. For example, -3 gives "3 samples early".
    // Callers only pass non-zero offsets.
    return std::to_string(std::abs(offset)) + (std::abs(offset) == 1 ? " sample " : " samples ") +
           (offset > 0 ? "late" : "early");
}

// Each offset the channel's spans show, from the first span that shows it on.
std::string OffsetChanges(const ChannelFigures& channel, const std::vector<ComparedSpan>& spans) {
    std::vector<std::string> changes;
    std::optional<int> last;
    // Spans with no offset are skipped without resetting `last`. So offsets 0, none, 0, 2 list "0
    // samples from ..." once, then "2 samples from ...".
    for (size_t s = 0; s < channel.spans.size() && s < spans.size(); ++s) {
        const std::optional<int>& offset = channel.spans[s].offset;
        if (!offset || offset == last)
            continue;
        changes.push_back(std::to_string(*offset) + " samples from " + ClockText(spans[s].startSeconds, false));
        last = offset;
    }
    return Join(changes, ", ");
}

// Within a block the squares' high halves add up without a carry and the low halves' sum follows from the wrapped sum
// of the whole squares, which keeps the loop free of carries so that the compiler vectorizes it.
constexpr std::size_t kExactBlock = std::size_t{1} << 24;

// The most negative value's magnitude, 2^31, still fits.
uint32_t Magnitude(int32_t value) {
    // `sign` is all ones for a negative value, so the XOR and subtraction negate it in two's
    // complement. For example, -5 XORs to 4, and 4 minus 0xFFFFFFFF wraps to 5. INT32_MIN becomes
    // 0x80000000.
    const uint32_t sign = 0u - static_cast<uint32_t>(value < 0);
    return (static_cast<uint32_t>(value) ^ sign) - sign;
}

template <unsigned Bytes>
uint64_t CountClips(const unsigned char* data, std::size_t samples, std::size_t step, uint32_t clipAt) {
    uint64_t clips = 0;
    for (std::size_t i = 0; i < samples; ++i)
        clips += Magnitude(ReadLeSigned(data + i * step, Bytes)) >= clipAt;
    return clips;
}

} // namespace

std::string ClockText(double seconds, bool up) {
    // For example, 3725.4 seconds reads 1:02:05 rounded down and 1:02:06 rounded up.
    const long whole = static_cast<long>(up ? std::ceil(seconds) : std::floor(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::string StretchText(double startSeconds, double endSeconds) {
    // The start is rounded down and the end up, so the text covers the whole stretch.
    return ClockText(startSeconds, false) + "-" + ClockText(endSeconds, true);
}

// `Stride` 0: `stride` is read at run time; otherwise fixed, as for a file of one channel, so that the loop vectorizes.
template <unsigned Bytes, std::size_t Stride>
void ChannelMeter::AddIntegersOf(const unsigned char* data, std::size_t samples, std::size_t stride) {
    const std::size_t step = Stride ? Stride : stride;
    const double fullScale = FullScale(Bytes);
    // Scaling by a power of two is exact: comparing magnitudes as integers decides as Add does.
    const double clipAtScaled = std::ceil(clipLevel * fullScale);
    // Clamped into uint32_t range: at 0 or below every sample clips, and at UINT32_MAX none can,
    // since no magnitude exceeds 2^31.
    const uint32_t clipAt = clipAtScaled <= 0              ? 0
                            : clipAtScaled >= 4294967295.0 ? UINT32_MAX
                                                           : static_cast<uint32_t>(clipAtScaled);
    for (std::size_t done = 0; done < samples;) {
        const std::size_t block = std::min(samples - done, kExactBlock);
        // A magnitude less one (-1 for silence) fits a signed maximum, which vectorizes where an unsigned one does not.
        int32_t largestLessOne = -1;
        uint64_t high = 0;
        uint64_t wrapped = 0;
        for (std::size_t i = 0; i < block; ++i) {
            const uint32_t size = Magnitude(ReadLeSigned(data + i * step, Bytes));
            largestLessOne = std::max(largestLessOne, static_cast<int32_t>(size - 1));
            // At most 2^31 * 2^31 = 2^62, so the 64-bit product never overflows.
            const uint64_t square = static_cast<uint64_t>(size) * size;
            high += square >> 32;
            wrapped += square;
        }
        // A block of zeros gives 0 here.
        const uint32_t largest = static_cast<uint32_t>(largestLessOne) + 1;
        // Counted again only in a block that reaches the clip level, which few do.
        if (largest >= clipAt)
            clipped += CountClips<Bytes>(data, block, step, clipAt);
        peak = std::max(peak, static_cast<double>(largest) / fullScale);
        // A B-byte square is in units of 2^-(16B - 2) of full scale squared, and the sum keeps
        // units of 2^-62. Multiplying by 2^(64 - 16B) converts: shift 32 for 2 bytes, 16 for 3, 0
        // for 4.
        AddSquares(high, wrapped - (high << 32), 64 - 16 * Bytes);
        data += block * step;
        done += block;
    }
    count += samples;
}

// Adds (high * 2^32 + low) * 2^shift to the 128-bit sum.
void ChannelMeter::AddSquares(uint64_t high, uint64_t low, unsigned shift) {
    // The high half's top 32 bits fall out of the shift, so they go into `upper`, together with
    // the carry out of `lower`.
    uint64_t lower = low + (high << 32);
    uint64_t upper = (high >> 32) + (lower < low);
    // Shifting by zero is skipped because lower >> 64 would be undefined.
    if (shift) {
        upper = upper << shift | lower >> (64 - shift);
        lower <<= shift;
    }
    squaresLower += lower;
    // The comparison picks up the carry out of the 128-bit low word.
    squaresUpper += upper + (squaresLower < lower);
}

double ChannelMeter::Rms() const {
    if (!count)
        return 0.0;
    const double squares =
        std::ldexp(static_cast<double>(squaresUpper), 64 - 62) + std::ldexp(static_cast<double>(squaresLower), -62);
    return std::sqrt((sumOfSquares + squares) / static_cast<double>(count));
}

double ChannelMeter::MeanSquareSince(const ChannelMeter& earlier) const {
    // `earlier` is meant to be an earlier state of this same meter, so every count and sum is at
    // least its own.
    const uint64_t samples = count - earlier.count;
    if (samples == 0)
        return 0.0;
    const uint64_t lower = squaresLower - earlier.squaresLower;
    // A 128-bit subtraction: the low word's borrow comes off the upper word. The difference is
    // taken on integers before rounding to double, which keeps a small stretch's digits after
    // large totals.
    const uint64_t upper = squaresUpper - earlier.squaresUpper - (squaresLower < earlier.squaresLower);
    const double squares =
        std::ldexp(static_cast<double>(upper), 64 - 62) + std::ldexp(static_cast<double>(lower), -62);
    return (sumOfSquares - earlier.sumOfSquares + squares) / static_cast<double>(samples);
}

void ChannelMeter::AddIntegers(const unsigned char* data, std::size_t samples, std::size_t stride,
                               unsigned bytesPerSample) {
    // A stride equal to the sample size means packed samples of one channel, so the fixed-stride
    // instance is used. Any other sample size adds nothing and leaves count unchanged.
    switch (bytesPerSample) {
    case 2:
        return stride == 2 ? AddIntegersOf<2, 2>(data, samples, stride) : AddIntegersOf<2, 0>(data, samples, stride);
    case 3:
        return stride == 3 ? AddIntegersOf<3, 3>(data, samples, stride) : AddIntegersOf<3, 0>(data, samples, stride);
    case 4:
        return stride == 4 ? AddIntegersOf<4, 4>(data, samples, stride) : AddIntegersOf<4, 0>(data, samples, stride);
    }
}

void MeterIntegerPcm(const unsigned char* data, std::size_t bytes, unsigned bytesPerSample,
                     std::vector<ChannelMeter>& meters) {
    FeedIntegerPcm(data, bytes, bytesPerSample, meters);
}

ChannelMeter IntegerPcmMeter(unsigned bytesPerSample) {
    const double fullScale = FullScale(bytesPerSample);
    // For example, 3 bytes gives 8388607 / 8388608, so the largest positive value and the most
    // negative one both clip.
    return ChannelMeter((fullScale - 1) / fullScale);
}

double ToDbfs(double level) {
    // For example, 0.5 gives about -6.02 dBFS. Zero and negative levels give -infinity.
    return level > 0 ? 20 * std::log10(level) : -INFINITY;
}

bool HeaderCheck::Matches() const {
    // What SpeakerCount gives for the mask must equal the channel count, the mask must match when
    // one is expected, and no format fault may be present.
    return readable && channels == expectedChannels && SpeakerCount(mask) == channels &&
           (!expectedMask || mask == *expectedMask) && formatFault.empty();
}

std::string FormatFault(const FileFormat& found, unsigned channels, unsigned rate, unsigned bits) {
    // A file that is not integer PCM reports only that, without comparing bits, rate or channels.
    if (!found.integerPcm)
        return "not integer PCM";
    std::vector<std::string> faults;
    if (bits && found.bits != bits)
        faults.push_back(std::to_string(found.bits) + "-bit, not " + std::to_string(bits) + "-bit");
    if (rate && found.rate != rate)
        faults.push_back(std::to_string(found.rate) + " Hz, not " + std::to_string(rate) + " Hz");
    if (channels && found.channels != channels)
        faults.push_back(std::to_string(found.channels) + (found.channels == 1 ? " channel" : " channels") + ", not " +
                         std::to_string(channels));
    return Join(faults, "; ");
}

void ApplyVerificationRules(VerificationReport& report) {
    // Every derived field is reset first, so the rules can run again on the same report.
    report.warnings.clear();
    const double input = report.inputDurationSeconds;
    // The allowed shortfall is 1% of the input, but at least 0.1 s. For example, a 600 s input
    // allows 6 s, so a channel under 594 s is short, while a 5 s input allows 0.1 s.
    const double shortBy = std::max(kShortSeconds, input * kShortFraction);
    for (auto& channel : report.channels) {
        // Silence is judged by the whole-channel peak, and a NaN peak counts as silent.
        channel.silent = channel.read && !(channel.peakDbfs >= kSilenceDbfs);
        channel.shortened = channel.read && input > 0 && channel.durationSeconds < input - shortBy;
        channel.swappedWith.clear();
        channel.misrouted = false;
        channel.spanFaults.clear();
        channel.offsetSamples.reset();
        channel.offsetSteady = true;
        // Depends on `silent`, which is set just above.
        channel.silenceAllowed = channel.silent && SilenceAllowed(report, channel);
    }
    report.commonOffsetSamples.reset();
    // The order matters: FindSpanFaults skips channels that CompareLevels marked swapped or
    // misrouted.
    if (report.levelsCompared) {
        CompareLevels(report);
        FindSpanFaults(report);
        FindOffsets(report);
    }

    for (const auto& channel : report.channels) {
        if (channel.whileWritten != WhileWritten::Kept)
            report.warnings.push_back(
                channel.name + (channel.whileWritten == WhileWritten::Deleted ? " was deleted" : " was truncated") +
                " while the decoder wrote it");
        if (!channel.formatFault.empty())
            report.warnings.push_back(channel.name + "'s file is not what the job asked for: " + channel.formatFault);
        // An unreadable channel gets only its write and format warnings.
        if (!channel.read) {
            report.warnings.push_back(channel.name + " could not be read");
            continue;
        }
        if (channel.SilenceFaulted())
            report.warnings.push_back(channel.name + " is silent (" + (std::isfinite(channel.peakDbfs) ? "peak " : "") +
                                      Decibels(channel.peakDbfs) + ")");
        if (channel.clipped)
            report.warnings.push_back(channel.name + " has " + std::to_string(channel.clipped) + " clipped samples");
        if (channel.shortened)
            report.warnings.push_back(channel.name + " is short: " + Seconds(channel.durationSeconds) + " of " +
                                      Seconds(input));
    }
    for (size_t i = 0; i < report.channels.size(); ++i) {
        const auto& channel = report.channels[i];
        // Each pair once, from its first member.
        const bool partnerLater =
            std::any_of(report.channels.begin() + static_cast<std::ptrdiff_t>(i) + 1, report.channels.end(),
                        [&](const ChannelFigures& c) { return c.name == channel.swappedWith; });
        if (!channel.swappedWith.empty() && partnerLater)
            report.warnings.push_back(channel.name + " and " + channel.swappedWith +
                                      " are swapped: each has the level of the other in the input");
        if (channel.misrouted)
            report.warnings.push_back(channel.name + " does not match the input's " + channel.name + ": RMS " +
                                      Decibels(*channel.comparedRmsDbfs) + " against " +
                                      Decibels(*channel.inputRmsDbfs));
    }
    for (const auto& channel : report.channels) {
        for (const SpanFault& fault : channel.spanFaults) {
            char difference[32];
            std::snprintf(difference, sizeof difference, "%.1f dB", fault.differenceDb);
            report.warnings.push_back(
                channel.name +
                (fault.silent ? " is silent " : " is " + std::string(difference) + " off the input's level ") +
                StretchText(fault.startSeconds, fault.endSeconds) + (fault.silent ? " where the input has sound" : ""));
        }
        const std::optional<int> own = OwnOffset(report, channel);
        if (!own)
            continue;
        if (!channel.offsetSteady)
            report.warnings.push_back(channel.name +
                                      "'s offset against the input changes: " + OffsetChanges(channel, report.spans));
        else if (*own != 0)
            report.warnings.push_back(
                channel.name + " starts " + OffsetText(*own) +
                (report.commonOffsetSamples.value_or(0) ? " against the other channels" : " against the input"));
    }
    // Header warnings come last.
    if (report.header && !report.header->Matches()) {
        const HeaderCheck& header = *report.header;
        char text[160];
        if (!header.readable)
            std::snprintf(text, sizeof text, "RF64 header could not be read");
        else
            std::snprintf(text, sizeof text, "RF64 header says %u channels with mask 0x%X; the layout has %u",
                          header.channels, static_cast<unsigned>(header.mask), header.expectedChannels);
        // A header with the right channel count but a format fault gets the format message. Every
        // other mismatch reports the channel count and mask.
        report.warnings.push_back(header.readable && header.channels == header.expectedChannels &&
                                          !header.formatFault.empty()
                                      ? "RF64 file is not what the job asked for: " + header.formatFault
                                      : std::string(text));
    }
}

std::string VerificationSummary(const VerificationReport& report) {
    // Channel names are grouped by finding and then joined in a fixed order.
    std::vector<std::string> altered, unreadable, silent, asInput, leftSilent, shortened, clipped, swapped, misrouted,
        stretches, varies, wrongFiles;
    std::map<int, std::vector<std::string>> offsets;
    for (const auto& channel : report.channels) {
        if (channel.whileWritten != WhileWritten::Kept)
            altered.push_back(channel.name);
        if (!channel.formatFault.empty())
            wrongFiles.push_back(channel.name);
        if (!channel.read) {
            unreadable.push_back(channel.name);
            continue;
        }
        // A silent channel lands in exactly one of three groups: faulted, silent as its input, or
        // allowed silence.
        if (channel.SilenceFaulted())
            silent.push_back(channel.name);
        else if (SilentAsInput(channel))
            asInput.push_back(channel.name);
        else if (channel.silent)
            leftSilent.push_back(channel.name);
        if (channel.shortened)
            shortened.push_back(channel.name);
        if (channel.clipped)
            clipped.push_back(channel.name);
        // Each pair once, from its first member.
        if (!channel.swappedWith.empty() && std::none_of(swapped.begin(), swapped.end(), [&](const std::string& pair) {
                return pair == channel.swappedWith + "/" + channel.name;
            }))
            swapped.push_back(channel.name + "/" + channel.swappedWith);
        if (channel.misrouted)
            misrouted.push_back(channel.name);
        for (bool silentThere : {true, false}) {
            const std::string where = FaultStretches(channel, silentThere);
            if (!where.empty())
                stretches.push_back(channel.name + (silentThere ? " silent " : " off ") + where);
        }
        const std::optional<int> own = OwnOffset(report, channel);
        if (own && !channel.offsetSteady)
            varies.push_back(channel.name);
        else if (own && *own != 0)
            offsets[*own].push_back(channel.name);
    }
    std::vector<std::string> parts;
    if (!wrongFiles.empty())
        parts.push_back(Join(wrongFiles, ", ") + " not as asked");
    if (!altered.empty())
        parts.push_back(Join(altered, ", ") + " changed while written");
    if (!unreadable.empty())
        parts.push_back(Join(unreadable, ", ") + " unreadable");
    if (!silent.empty())
        parts.push_back(Join(silent, ", ") + " silent");
    if (!shortened.empty())
        parts.push_back(Join(shortened, ", ") + " short");
    parts.insert(parts.end(), stretches.begin(), stretches.end());
    // Decided before allowed silences are added, so those do not count against "all present".
    const bool allPresent = parts.empty();
    // Silence the input or a render allows is told, but not as a fault.
    if (!asInput.empty())
        parts.push_back(Join(asInput, ", ") + " silent, as in the input");
    if (!leftSilent.empty())
        parts.push_back(Join(leftSilent, ", ") + " silent, which a render may leave");
    // "all present" appears only when there are no faults and no silent channels at all.
    if (allPresent && asInput.empty() && leftSilent.empty())
        parts.push_back("all present");
    if (!clipped.empty())
        parts.push_back(Join(clipped, ", ") + " clipped");
    else if (allPresent)
        parts.push_back("0 clipped");
    if (!swapped.empty())
        parts.push_back(Join(swapped, ", ") + " swapped");
    if (!misrouted.empty())
        parts.push_back(Join(misrouted, ", ") + " misrouted");
    // The map orders the offsets ascending, and channels sharing an offset are named together.
    for (const auto& [offset, names] : offsets)
        parts.push_back(Join(names, ", ") + " " + OffsetText(offset));
    if (!varies.empty())
        parts.push_back(Join(varies, ", ") + " offset varies");
    if (report.header && !report.header->Matches())
        parts.push_back("RF64 header wrong");
    const size_t count = report.channels.size();
    std::string summary = std::to_string(count) + (count == 1 ? " channel: " : " channels: ") + Join(parts, ", ");
    // The reason is added only when levels were not compared.
    if (!report.levelsCompared && !report.notComparedReason.empty())
        summary += "; not compared with the input: " + report.notComparedReason;
    return summary;
}

std::string CommonOffsetText(int offset) {
    // For example, 1536 gives "The outputs are 1536 samples later than FFmpeg's decode of the
    // input, all channels alike."
    return "The outputs are " + std::to_string(std::abs(offset)) + (std::abs(offset) == 1 ? " sample " : " samples ") +
           (offset > 0 ? "later" : "earlier") + " than FFmpeg's decode of the input, all channels alike.";
}

std::string ChannelTip(const ChannelFigures& channel, double inputDurationSeconds) {
    // The write state is appended last in every tip, the unreadable one included.
    const std::string altered = channel.whileWritten == WhileWritten::Deleted     ? "\nDeleted while written"
                                : channel.whileWritten == WhileWritten::Truncated ? "\nTruncated while written"
                                                                                  : "";
    if (!channel.read)
        return channel.name + ": could not be read" + altered;
    std::string tip = channel.name + "\nPeak " + Decibels(channel.peakDbfs) + "\nRMS " + Decibels(channel.rmsDbfs) +
                      "\nClipped samples " + std::to_string(channel.clipped) + "\nDuration " +
                      Seconds(channel.durationSeconds);
    if (inputDurationSeconds > 0)
        tip += " of " + Seconds(inputDurationSeconds);
    if (channel.inputRmsDbfs) {
        tip += "\nInput's RMS " + Decibels(*channel.inputRmsDbfs);
        // Over part of the input only, so the channel's own level there is the one to read it against.
        if (channel.comparedRmsDbfs && *channel.comparedRmsDbfs != channel.rmsDbfs)
            tip += ", this channel's " + Decibels(*channel.comparedRmsDbfs) + ", in the spans compared";
    }
    // A channel compared within another's fold-down shows that instead of what is folded into it.
    if (!channel.comparedWithin.empty())
        tip += "\nCompared within " + channel.comparedWithin + "'s fold-down";
    else if (!channel.foldedWritten.empty())
        tip += "\nWith " + Join(channel.foldedWritten, ", ") + " folded in";
    if (!channel.foldedInput.empty())
        tip += "\nAgainst the input's " + Join(channel.foldedInput, " + ");
    if (SilentAsInput(channel))
        tip += "\nSilent, as in the input";
    else if (channel.silent)
        tip += "\nSilent";
    if (!channel.formatFault.empty())
        tip += "\nFile: " + channel.formatFault;
    if (channel.shortened)
        tip += "\nShort";
    if (!channel.swappedWith.empty())
        tip += "\nSwapped with " + channel.swappedWith;
    if (channel.misrouted)
        tip += "\nLevel does not match the input";
    for (const SpanFault& fault : channel.spanFaults)
        tip += (fault.silent ? "\nSilent " : "\nOff the input's level ") +
               StretchText(fault.startSeconds, fault.endSeconds);
    // Shows the raw offset against the input, not the offset relative to the other channels.
    if (channel.offsetSamples && !channel.offsetSteady)
        tip += "\nOffset against the input varies";
    else if (channel.offsetSamples)
        tip += "\nOffset " + std::to_string(*channel.offsetSamples) + " samples";
    return tip + altered;
}
