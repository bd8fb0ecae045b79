#include "verify/figures.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "wav/little_endian.h"
#include "wav/rf64_header.h"

namespace {

double FullScale(unsigned bytesPerSample) {
    return std::ldexp(1.0, static_cast<int>(8 * bytesPerSample - 1));
}

// Silence is named rather than printed as -inf, which the report page and its readers must never see.
std::string Decibels(double dbfs) {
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

double Comparable(double dbfs) {
    return std::isfinite(dbfs) ? std::max(dbfs, kLevelFloorDbfs) : kLevelFloorDbfs;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void CompareLevels(VerificationReport& report) {
    std::vector<ChannelFigures*> compared;
    for (auto& channel : report.channels)
        if (channel.read && channel.inputRmsDbfs && channel.comparedRmsDbfs)
            compared.push_back(&channel);
    if (compared.empty())
        return;
    // DRC lowers every channel alike, so only the levels relative to that common gain must agree.
    double gain = 0;
    if (report.levelsRelative) {
        std::vector<double> differences;
        for (const auto* channel : compared)
            if (*channel->comparedRmsDbfs > kSilenceDbfs && *channel->inputRmsDbfs > kSilenceDbfs)
                differences.push_back(*channel->comparedRmsDbfs - *channel->inputRmsDbfs);
        if (!differences.empty())
            gain = Median(differences);
    }
    const auto agrees = [&](const ChannelFigures& output, const ChannelFigures& input) {
        return std::fabs(Comparable(*output.comparedRmsDbfs) - gain - Comparable(*input.inputRmsDbfs)) <=
               kLevelToleranceDb;
    };
    std::vector<ChannelFigures*> wrong;
    for (auto* channel : compared)
        if (!agrees(*channel, *channel))
            wrong.push_back(channel);
    for (size_t i = 0; i < wrong.size(); ++i) {
        for (size_t j = i + 1; j < wrong.size() && wrong[i]->swappedWith.empty(); ++j) {
            if (!wrong[j]->swappedWith.empty() || !agrees(*wrong[i], *wrong[j]) || !agrees(*wrong[j], *wrong[i]))
                continue;
            wrong[i]->swappedWith = wrong[j]->name;
            wrong[j]->swappedWith = wrong[i]->name;
        }
    }
    for (auto* channel : wrong)
        channel->misrouted = channel->swappedWith.empty();
}

// The gain DRC put on every channel in span `s`; 0 without DRC.
double SpanGain(const VerificationReport& report, size_t s) {
    if (!report.levelsRelative)
        return 0;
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

// Only a channel that matches its input as a whole is judged span by span: the others are named already.
void FindSpanFaults(VerificationReport& report) {
    const size_t count = report.spans.size();
    std::vector<double> gains(count);
    for (size_t s = 0; s < count; ++s)
        gains[s] = SpanGain(report, s);
    for (auto& channel : report.channels) {
        if (!channel.read || channel.silent || channel.misrouted || !channel.swappedWith.empty() ||
            channel.spans.size() != count)
            continue;
        bool open = false;
        for (size_t s = 0; s < count; ++s) {
            const SpanLevel& level = channel.spans[s];
            if (!level.complete || !(level.inputRmsDbfs >= kSoundDbfs)) {
                open = false;
                continue;
            }
            const bool silent = !(level.peakDbfs >= kSilenceDbfs);
            const double difference = Comparable(level.rmsDbfs) - gains[s] - Comparable(level.inputRmsDbfs);
            if (!silent && std::fabs(difference) <= kSpanToleranceDb) {
                open = false;
                continue;
            }
            if (open && channel.spanFaults.back().silent == silent) {
                SpanFault& fault = channel.spanFaults.back();
                fault.endSeconds = report.spans[s].endSeconds;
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
    for (auto& channel : report.channels) {
        std::map<int, size_t> seen;
        for (const SpanLevel& level : channel.spans)
            if (level.offset)
                ++seen[*level.offset];
        if (seen.empty())
            continue;
        const auto most = std::max_element(seen.begin(), seen.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        channel.offsetSamples = most->first;
        channel.offsetSteady = seen.size() == 1;
    }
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
    return std::to_string(std::abs(offset)) + (std::abs(offset) == 1 ? " sample " : " samples ") +
           (offset > 0 ? "late" : "early");
}

// Each offset the channel's spans show, from the first span that shows it on.
std::string OffsetChanges(const ChannelFigures& channel, const std::vector<ComparedSpan>& spans) {
    std::vector<std::string> changes;
    std::optional<int> last;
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
    const long whole = static_cast<long>(up ? std::ceil(seconds) : std::floor(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::string StretchText(double startSeconds, double endSeconds) {
    return ClockText(startSeconds, false) + "-" + ClockText(endSeconds, true);
}

// `Stride` 0: `stride` is read at run time; otherwise fixed, as for a file of one channel, so that the loop vectorizes.
template <unsigned Bytes, std::size_t Stride>
void ChannelMeter::AddIntegersOf(const unsigned char* data, std::size_t samples, std::size_t stride) {
    const std::size_t step = Stride ? Stride : stride;
    const double fullScale = FullScale(Bytes);
    // Scaling by a power of two is exact: comparing magnitudes as integers decides as Add does.
    const double clipAtScaled = std::ceil(clipLevel * fullScale);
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
            const uint64_t square = static_cast<uint64_t>(size) * size;
            high += square >> 32;
            wrapped += square;
        }
        const uint32_t largest = static_cast<uint32_t>(largestLessOne) + 1;
        // Counted again only in a block that reaches the clip level, which few do.
        if (largest >= clipAt)
            clipped += CountClips<Bytes>(data, block, step, clipAt);
        peak = std::max(peak, static_cast<double>(largest) / fullScale);
        AddSquares(high, wrapped - (high << 32), 64 - 16 * Bytes);
        data += block * step;
        done += block;
    }
    count += samples;
}

// Adds (high * 2^32 + low) * 2^shift to the 128-bit sum.
void ChannelMeter::AddSquares(uint64_t high, uint64_t low, unsigned shift) {
    uint64_t lower = low + (high << 32);
    uint64_t upper = (high >> 32) + (lower < low);
    if (shift) {
        upper = upper << shift | lower >> (64 - shift);
        lower <<= shift;
    }
    squaresLower += lower;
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
    const uint64_t samples = count - earlier.count;
    if (samples == 0)
        return 0.0;
    const uint64_t lower = squaresLower - earlier.squaresLower;
    const uint64_t upper = squaresUpper - earlier.squaresUpper - (squaresLower < earlier.squaresLower);
    const double squares =
        std::ldexp(static_cast<double>(upper), 64 - 62) + std::ldexp(static_cast<double>(lower), -62);
    return (sumOfSquares - earlier.sumOfSquares + squares) / static_cast<double>(samples);
}

void ChannelMeter::AddIntegers(const unsigned char* data, std::size_t samples, std::size_t stride,
                               unsigned bytesPerSample) {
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
    return ChannelMeter((fullScale - 1) / fullScale);
}

double ToDbfs(double level) {
    return level > 0 ? 20 * std::log10(level) : -INFINITY;
}

bool HeaderCheck::Matches() const {
    return readable && channels == expectedChannels && SpeakerCount(mask) == channels &&
           (!expectedMask || mask == *expectedMask);
}

void ApplyVerificationRules(VerificationReport& report) {
    report.warnings.clear();
    const double input = report.inputDurationSeconds;
    const double shortBy = std::max(kShortSeconds, input * kShortFraction);
    for (auto& channel : report.channels) {
        channel.silent = channel.read && !(channel.peakDbfs >= kSilenceDbfs);
        channel.shortened = channel.read && input > 0 && channel.durationSeconds < input - shortBy;
        channel.swappedWith.clear();
        channel.misrouted = false;
        channel.spanFaults.clear();
        channel.offsetSamples.reset();
        channel.offsetSteady = true;
    }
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
        if (!channel.read) {
            report.warnings.push_back(channel.name + " could not be read");
            continue;
        }
        if (channel.silent)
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
        if (!channel.offsetSamples)
            continue;
        if (!channel.offsetSteady)
            report.warnings.push_back(channel.name +
                                      "'s offset against the input changes: " + OffsetChanges(channel, report.spans));
        else if (*channel.offsetSamples != 0)
            report.warnings.push_back(channel.name + " starts " + OffsetText(*channel.offsetSamples) +
                                      " against the input");
    }
    if (report.header && !report.header->Matches()) {
        const HeaderCheck& header = *report.header;
        char text[160];
        if (!header.readable)
            std::snprintf(text, sizeof text, "RF64 header could not be read");
        else
            std::snprintf(text, sizeof text, "RF64 header says %u channels with mask 0x%X; the layout has %u",
                          header.channels, static_cast<unsigned>(header.mask), header.expectedChannels);
        report.warnings.push_back(text);
    }
}

std::string VerificationSummary(const VerificationReport& report) {
    std::vector<std::string> altered, unreadable, silent, shortened, clipped, swapped, misrouted, stretches, varies;
    std::map<int, std::vector<std::string>> offsets;
    for (const auto& channel : report.channels) {
        if (channel.whileWritten != WhileWritten::Kept)
            altered.push_back(channel.name);
        if (!channel.read) {
            unreadable.push_back(channel.name);
            continue;
        }
        if (channel.silent)
            silent.push_back(channel.name);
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
        if (channel.offsetSamples && !channel.offsetSteady)
            varies.push_back(channel.name);
        else if (channel.offsetSamples && *channel.offsetSamples != 0)
            offsets[*channel.offsetSamples].push_back(channel.name);
    }
    std::vector<std::string> parts;
    if (!altered.empty())
        parts.push_back(Join(altered, ", ") + " changed while written");
    if (!unreadable.empty())
        parts.push_back(Join(unreadable, ", ") + " unreadable");
    if (!silent.empty())
        parts.push_back(Join(silent, ", ") + " silent");
    if (!shortened.empty())
        parts.push_back(Join(shortened, ", ") + " short");
    parts.insert(parts.end(), stretches.begin(), stretches.end());
    const bool allPresent = parts.empty();
    if (allPresent)
        parts.push_back("all present");
    if (!clipped.empty())
        parts.push_back(Join(clipped, ", ") + " clipped");
    else if (allPresent)
        parts.push_back("0 clipped");
    if (!swapped.empty())
        parts.push_back(Join(swapped, ", ") + " swapped");
    if (!misrouted.empty())
        parts.push_back(Join(misrouted, ", ") + " misrouted");
    for (const auto& [offset, names] : offsets)
        parts.push_back(Join(names, ", ") + " " + OffsetText(offset));
    if (!varies.empty())
        parts.push_back(Join(varies, ", ") + " offset varies");
    if (report.header && !report.header->Matches())
        parts.push_back("RF64 header wrong");
    const size_t count = report.channels.size();
    return std::to_string(count) + (count == 1 ? " channel: " : " channels: ") + Join(parts, ", ");
}

std::string ChannelTip(const ChannelFigures& channel, double inputDurationSeconds) {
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
    if (channel.silent)
        tip += "\nSilent";
    if (channel.shortened)
        tip += "\nShort";
    if (!channel.swappedWith.empty())
        tip += "\nSwapped with " + channel.swappedWith;
    if (channel.misrouted)
        tip += "\nLevel does not match the input";
    for (const SpanFault& fault : channel.spanFaults)
        tip += (fault.silent ? "\nSilent " : "\nOff the input's level ") +
               StretchText(fault.startSeconds, fault.endSeconds);
    if (channel.offsetSamples && !channel.offsetSteady)
        tip += "\nOffset against the input varies";
    else if (channel.offsetSamples)
        tip += "\nOffset " + std::to_string(*channel.offsetSamples) + " samples";
    return tip + altered;
}
