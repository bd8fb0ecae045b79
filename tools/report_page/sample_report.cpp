/*
 * Builds a fixed synthetic report for a 7541.33-second 7.1.4 decode written as twelve WAV files,
 * so the report page can be shown without running a job. MakeSampleReport first fills in the job
 * description. For each kSpeakers entry it then derives a level strip and per-span levels from
 * Programme, the speaker's offset and Jitter. FoldOntoCore then folds the rears and heights onto a
 * 5.1 core, Loudness adds the loudness figures, and ApplyVerificationRules runs last. Levels are
 * in dB and are averaged as powers through PowerMean, with -INFINITY standing for silence. Jitter
 * depends only on its arguments, so every run builds the same report.
 */
#include "sample_report.h"

#include "layouts/speakers.h"
#include "verify/spans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);
constexpr double kDurationSeconds = 7541.33;
constexpr int kRate = 48000;
// The width of one strip cell: t = 0, 13, … 7540 gives 581 cells per channel.
constexpr double kStripSeconds = 13;
// The centre's dropout, which a compared span sees from its start.
constexpr ComparedSpan kDropout{2475.0, 2481.6};
// The renderer's own latency, common to every channel, and Rs later still by a steady offset.
constexpr int kLatency = 1536;
// At 48000 Hz, 48 samples is 1 ms on top of kLatency.
constexpr struct {
    size_t channel;
    int samples;
} kLate{5, 48};

struct Speaker {
    const char* name;
    double levelDb; // against the programme's level
    double weight;  // 0: does not count towards loudness
};

const Speaker kSpeakers[] = {{"L", 0, 1.0},     {"R", -0.5, 1.0},    {"C", 1.5, 1.0},   {"LFE", -9, 0},
                             {"Ls", -5, 1.41},  {"Rs", -5.5, 1.41},  {"Lrs", -8, 1.41}, {"Rrs", -8.5, 1.41},
                             {"Ltf", -12, 1.0}, {"Rtf", -12.5, 1.0}, {"Ltr", -13, 1.0}, {"Rtr", -13.5, 1.0}};

// The same noise for the same arguments on every machine, from -1 to 1.
double Jitter(uint64_t a, uint64_t b) {
    uint64_t z = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // z >> 11 keeps 53 bits. Divided by 2^52 they fall in [0, 2), so subtracting 1 gives [-1, 1).
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1;
}

// The film's RMS level: slow swells, a quiet night scene, an action sequence and the credits' music.
double Programme(double t) {
    // A base of -31 dB, swinging by up to 5 + 3 + 2 = 10 dB with periods of 1900, 430 and 97
    // seconds.
    double level = -31 + 5 * std::sin(2 * kPi * t / 1900) + 3 * std::sin(2 * kPi * t / 430 + 1) +
                   2 * std::sin(2 * kPi * t / 97 + 2);
    // The night scene runs from 2900 to 3300 s, the action from 4200 to 4800 s, and the credits
    // fill the last 400 s.
    if (t > 2900 && t < 3300)
        level -= 10;
    if (t > 4200 && t < 4800)
        level += 7;
    if (t > kDurationSeconds - 400)
        level -= 4;
    return level;
}

// A channel's RMS at `t`; nothing where the LFE and the heights have nothing to play.
std::optional<double> ChannelLevel(size_t channel, double t) {
    const double programme = Programme(t);
    const Speaker& speaker = kSpeakers[channel];
    // The LFE (weight 0) goes silent whenever the programme falls below -31 dB. The heights (index
    // 8 onwards) go silent below -33 dB. This leaves gaps in their strips.
    if ((speaker.weight == 0 && programme < -31) || (channel >= 8 && programme < -33))
        return std::nullopt;
    // Each channel adds its own ±1.5 dB swing with a period of 211 + 37 × index seconds, for
    // example 285 s for the centre (index 2), phase-shifted by its index.
    return programme + speaker.levelDb +
           1.5 * std::sin(2 * kPi * t / (211 + 37 * static_cast<double>(channel)) + static_cast<double>(channel));
}

// Averages dB values as powers: each finite value becomes 10^(dB/10), and a non-finite one adds
// nothing but still counts in the divisor. For example, 0 dB and -INFINITY give 10·log10(1/2) ≈
// -3.01 dB. An empty or all-silent list gives -INFINITY.
double PowerMean(const std::vector<double>& levels) {
    double power = 0;
    for (const double level : levels)
        power += std::isfinite(level) ? std::pow(10.0, level / 10) : 0;
    return levels.empty() || power <= 0 ? -INFINITY : 10 * std::log10(power / static_cast<double>(levels.size()));
}

std::string Clip(const std::string& name) {
    return "D:\\电影\\Harbour & Lights (2019)\\Harbour & Lights." + name;
}

LoudnessFigures Loudness() {
    LoudnessFigures loudness;
    loudness.shortTermStepSeconds = 1;
    std::vector<double> values;
    // One short-term value per second from 3 s onwards, 3 dB above the programme level with up to
    // ±1.5 dB of jitter.
    for (double t = 3; t <= kDurationSeconds; t += 1) {
        const double value = Programme(t) + 3 + 1.5 * Jitter(7, static_cast<uint64_t>(t));
        loudness.shortTerm.push_back(value);
        values.push_back(value);
    }
    // The gates of the measurement, on the short-term values: near enough for a picture.
    const double ungated = PowerMean(values);
    // A relative gate 10 dB below the ungated mean. The integrated level is the power mean of what
    // passes it.
    std::vector<double> gated;
    for (const double value : values)
        if (value > ungated - 10)
            gated.push_back(value);
    loudness.integratedLufs = PowerMean(gated);
    std::vector<double> ranged;
    for (const double value : values)
        if (value > *loudness.integratedLufs - 20)
            ranged.push_back(value);
    std::sort(ranged.begin(), ranged.end());
    // The range is the spread between the 10th and 95th percentile of the values within 20 dB of
    // the integrated level. With 1000 such values the indexes are 100 and 950.
    loudness.rangeLu = ranged[ranged.size() * 95 / 100] - ranged[ranged.size() / 10];
    loudness.maxShortTermLufs = *std::max_element(values.begin(), values.end());
    // The momentary maximum is set a fixed 2.7 above the short-term maximum.
    loudness.maxMomentaryLufs = *loudness.maxShortTermLufs + 2.7;
    // The LFE's weight of 0 keeps it out of the weights list.
    for (const Speaker& speaker : kSpeakers)
        if (speaker.weight > 0)
            loudness.weights.emplace_back(speaker.name, speaker.weight);
    return loudness;
}

// A render compared with its 5.1 core: the rears and heights fold into the speakers below them, and the core has
// them 3 dB down, as a renderer's trims make it.
void FoldOntoCore(VerificationReport& report) {
    report.render = true;
    report.inputSpeakers = {"L", "R", "C", "LFE", "Ls", "Rs"};
    std::vector<std::string> names;
    for (const ChannelFigures& channel : report.channels)
        names.push_back(channel.name);
    // Channel figures taken before any folding. The loop clears the folded members' spans and
    // overwrites each group channel's own spans, so every sum below reads from this copy.
    const std::vector<ChannelFigures> own = report.channels;
    const auto power = [](double level) { return std::isfinite(level) ? std::pow(10.0, level / 10) : 0.0; };
    const auto level = [](double sum) { return sum > 0 ? 10 * std::log10(sum) : -INFINITY; };
    // For each group, `at` is the index of the group's speaker among the written names; its
    // members are the written channels it stands for.
    for (const FoldGroup& group : FoldDown(names, report.inputSpeakers)) {
        const size_t at = static_cast<size_t>(std::find(names.begin(), names.end(), group.speaker) - names.begin());
        ChannelFigures& channel = report.channels[at];
        channel.folded = true;
        // Every member but the group's own channel loses its spans and compared levels, and
        // records the speaker it is now compared within.
        for (const FoldMember& member : group.written) {
            if (member.index == at)
                continue;
            channel.foldedWritten.push_back(names[member.index]);
            ChannelFigures& within = report.channels[member.index];
            within.comparedWithin = group.speaker;
            within.spans.clear();
            within.inputRmsDbfs.reset();
            within.comparedRmsDbfs.reset();
        }
        std::vector<double> input, compared;
        // Walks the group channel's spans and indexes each member's spans with the same s. Every
        // channel here has one span per report span.
        for (size_t s = 0; s < channel.spans.size(); ++s) {
            double written = 0, core = 0;
            for (const FoldMember& member : group.written) {
                written += power(own[member.index].spans[s].rmsDbfs);
                // Written levels add as power. The core counts its own channel in full and each
                // folded member at half power (-3 dB). For example, an own input of -20 dB and one
                // member at -20 dB give 0.01 + 0.005 = 0.015, which is -18.24 dB.
                core += power(own[member.index].spans[s].inputRmsDbfs) * (member.index == at ? 1 : 0.5);
            }
            channel.spans[s].rmsDbfs = level(written);
            channel.spans[s].inputRmsDbfs = level(core);
            // Span peaks sit 11 dB above the span level. The whole channel's input peak sits 14 dB
            // above its mean.
            channel.spans[s].inputPeakDbfs = channel.spans[s].inputRmsDbfs + 11;
            input.push_back(channel.spans[s].inputRmsDbfs);
            compared.push_back(channel.spans[s].rmsDbfs);
        }
        channel.inputRmsDbfs = PowerMean(input);
        channel.inputPeakDbfs = *channel.inputRmsDbfs + 14;
        channel.comparedRmsDbfs = PowerMean(compared);
    }
}

} // namespace

SampleReport MakeSampleReport() {
    SampleReport sample;
    JobDescription& job = sample.job;
    job.input = Clip("eac3");
    job.kind = "E-AC-3 Atmos";
    job.layout = "7.1.4";
    job.bits = 24;
    job.elapsedSeconds = 1412.6;
    job.inputBytes = 1447935360;
    job.inputModified = "2026-11-02T20:14:07.0000000Z";
    job.command = "\"C:\\Decoder\\gst-launch-1.0.exe\" filesrc location=\"" + Clip("eac3") +
                  "\" ! dlbac3parse enable-metadata=false ! dlbaudiodecbin out-ch-config=16 ! audioconvert ! "
                  "audio/x-raw,format=S24LE ! deinterleave name=d";
    // 7541.33 × 48000 = 361983840 samples per channel.
    const uint64_t samples = static_cast<uint64_t>(kDurationSeconds * kRate);

    VerificationReport& report = sample.report;
    report.inputDurationSeconds = kDurationSeconds;
    report.levelsCompared = true;
    report.stripSeconds = kStripSeconds;
    // Spans of kLongestSpanSeconds every kSpanPeriodSeconds, the first starting half a period in.
    // The loop stops before a span would run past the end.
    for (double start = kSpanPeriodSeconds / 2; start + kLongestSpanSeconds < kDurationSeconds;
         start += kSpanPeriodSeconds)
        report.spans.push_back({start, start + kLongestSpanSeconds});

    for (size_t i = 0; i < std::size(kSpeakers); ++i) {
        ChannelFigures channel;
        channel.name = kSpeakers[i].name;
        channel.index = i;
        // Two-digit file numbers from 01 to 12: index 8 gives "09" and index 9 gives "10".
        const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
        channel.file = Clip(number + "_" + channel.name + ".wav");
        channel.read = true;
        channel.durationSeconds = kDurationSeconds;
        std::vector<double> levels;
        for (double t = 0; t < kDurationSeconds; t += kStripSeconds) {
            std::optional<double> level = ChannelLevel(i, t + kStripSeconds / 2);
            if (level)
                *level += Jitter(i, static_cast<uint64_t>(t));
            // The dropout takes its share of the strip's step out of the centre's power.
            const double silent =
                std::max(0.0, std::min(t + kStripSeconds, kDropout.endSeconds) - std::max(t, kDropout.startSeconds));
            // The cell from 2470 to 2483 s holds all 6.6 s of the dropout, so the centre loses
            // 10·log10(1 − 6.6/13) ≈ -3.08 dB there.
            if (level && i == 2 && silent > 0)
                *level += 10 * std::log10(1 - silent / kStripSeconds);
            channel.levelStrip.push_back(level);
            // A silent cell counts as -INFINITY, so PowerMean averages it as zero power.
            levels.push_back(level.value_or(-INFINITY));
        }
        channel.rmsDbfs = PowerMean(levels);
        // The peak is the loudest strip cell plus 16 dB, capped at -1.1, -1.4 or -1.7 dBFS by
        // index mod 3.
        channel.peakDbfs =
            std::min(-1.1 - 0.3 * static_cast<double>(i % 3), *std::max_element(levels.begin(), levels.end()) + 16);
        channel.truePeakDbtp = channel.peakDbfs + 0.3;

        std::vector<double> input;
        std::vector<double> compared;
        for (size_t s = 0; s < report.spans.size(); ++s) {
            const double start = report.spans[s].startSeconds;
            // A span's input level is the channel level at the span's middle, or -INFINITY where
            // the channel is silent.
            const double level = ChannelLevel(i, start + kLongestSpanSeconds / 2).value_or(-INFINITY);
            SpanLevel span;
            span.complete = true;
            span.inputRmsDbfs = level;
            // Only centre spans that start inside the dropout, from 2475 up to 2481.6 s, read as
            // silent.
            const bool dropout = i == 2 && start >= kDropout.startSeconds && start < kDropout.endSeconds;
            span.rmsDbfs = dropout ? -INFINITY : level + 0.05 * Jitter(i + 100, s);
            span.peakDbfs = span.rmsDbfs + 11;
            // Offsets are found on noise-like stretches only: every fourth span here.
            if (s % 4 == 1 && std::isfinite(level) && kSpeakers[i].weight > 0)
                span.offset = kLatency + (i == kLate.channel ? kLate.samples : 0);
            channel.spans.push_back(span);
            input.push_back(span.inputRmsDbfs);
            compared.push_back(span.rmsDbfs);
        }
        channel.inputRmsDbfs = PowerMean(input);
        channel.comparedRmsDbfs = PowerMean(compared);
        report.channels.push_back(channel);
        // One deinterleave branch per channel. Its file is the one named in the channel's figures.
        job.command += " d.src_" + std::to_string(i) + " ! queue ! wavenc ! filesink location=\"" + channel.file + "\"";
        // A 44-byte header plus 3 bytes per 24-bit sample: 44 + 361983840 × 3 = 1085951564 bytes.
        job.outputs.push_back({channel.file, 44 + samples * 3, "2026-12-13T21:40:12.0000000Z"});
    }
    // Folding needs every channel's spans, so it follows the loop. The rules come after the
    // loudness and dialnorm figures so that they see all of them.
    FoldOntoCore(report);
    report.loudness = Loudness();
    report.dialnorm = DialnormFigures{-27, -27, -27};
    ApplyVerificationRules(report);
    return sample;
}
