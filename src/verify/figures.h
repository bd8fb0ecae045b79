#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Peak, RMS and clipped samples of one channel, fed block by block so no file is ever held whole.
class ChannelMeter {
public:
    // Samples are scaled so full scale is 1.0; a sample at or beyond `clipLevel` counts as clipped.
    explicit ChannelMeter(double clipLevelValue = 1.0) : clipLevel(clipLevelValue) {}

    void Add(double sample) {
        const double size = std::fabs(sample);
        if (size > peak)
            peak = size;
        if (size >= clipLevel)
            ++clipped;
        sumOfSquares += sample * sample;
        ++count;
    }

    // Add(value / 2^(8 * bytesPerSample - 1)) for each of `samples` little-endian signed integers of `bytesPerSample`
    // (2, 3 or 4) bytes, `stride` bytes apart: the same peak and clips, and the sum of squares exact rather than
    // rounded sample by sample, so however the samples are cut into calls the figures agree to the last bit.
    void AddIntegers(const unsigned char* data, std::size_t samples, std::size_t stride, unsigned bytesPerSample);

    uint64_t Samples() const { return count; }
    uint64_t Clipped() const { return clipped; }
    double Peak() const { return peak; }
    double Rms() const;
    // The mean square of what was added since this meter was `earlier`, from the exact sums: a quiet stretch after
    // hours of loud ones keeps its digits.
    double MeanSquareSince(const ChannelMeter& earlier) const;

private:
    template <unsigned Bytes, std::size_t Stride>
    void AddIntegersOf(const unsigned char* data, std::size_t samples, std::size_t stride);
    void AddSquares(uint64_t high, uint64_t low, unsigned shift);

    double clipLevel;
    double peak = 0;
    double sumOfSquares = 0;
    // The integers' squares in units of 2^-62 (a 32-bit sample's full scale squared), 128 bits wide: exact.
    uint64_t squaresUpper = 0;
    uint64_t squaresLower = 0;
    uint64_t count = 0;
    uint64_t clipped = 0;
};

// Each channel's pass goes over a slab the processor keeps in its cache, rather than over a whole buffer.
constexpr std::size_t kSlabBytes = 32 << 10;

// Hands interleaved little-endian signed integer samples of `bytesPerSample` (2, 3 or 4) bytes to one meter per
// channel (anything with ChannelMeter's AddIntegers), slab by slab. A trailing partial frame is ignored.
template <typename Meter>
void FeedIntegerPcm(const unsigned char* data, std::size_t bytes, unsigned bytesPerSample, std::vector<Meter>& meters) {
    if (meters.empty() || bytesPerSample < 2 || bytesPerSample > 4)
        return;
    const std::size_t frameBytes = bytesPerSample * meters.size();
    const std::size_t frames = bytes / frameBytes;
    const std::size_t slab = meters.size() == 1 ? frames : std::max<std::size_t>(1, kSlabBytes / frameBytes);
    for (std::size_t first = 0; first < frames; first += slab) {
        const std::size_t count = std::min(slab, frames - first);
        const unsigned char* at = data + first * frameBytes;
        for (std::size_t channel = 0; channel < meters.size(); ++channel)
            meters[channel].AddIntegers(at + channel * bytesPerSample, count, frameBytes, bytesPerSample);
    }
}

// Meters interleaved little-endian signed integer samples of `bytesPerSample` (2, 3 or 4) bytes, one meter per
// channel; the largest positive value and the most negative one both count as clipped. A trailing partial frame is
// ignored.
void MeterIntegerPcm(const unsigned char* data, std::size_t bytes, unsigned bytesPerSample,
                     std::vector<ChannelMeter>& meters);

// A meter whose clip level is full scale for integer samples of `bytesPerSample` bytes.
ChannelMeter IntegerPcmMeter(unsigned bytesPerSample);

// dBFS of a level where full scale is 1.0; -infinity for digital silence.
double ToDbfs(double level);

// Below this a channel is silent, throughout when its peak is.
constexpr double kSilenceDbfs = -90.0;
// Levels further apart than this (after any common DRC gain) do not belong to the same channel.
constexpr double kLevelToleranceDb = 1.5;
// In one span the input has sound at or above this RMS, and a channel is far off its input beyond this difference:
// a few seconds of program judged alone, so only what no decoder's rounding or DRC's timing explains.
constexpr double kSoundDbfs = -60.0;
constexpr double kSpanToleranceDb = 6.0;
// A fold-down (a render folded onto the input's core, or the input folded onto a smaller layout) differs from what
// it is compared with by the mix's own decisions: a renderer's trims lower surround and height content in the core
// by up to 9 dB, constant through the programme, and a downmix's centre and surround levels are the stream's. So a
// folded speaker is judged against its own median difference span by span, and as a whole only beyond these.
constexpr double kFoldedLevelToleranceDb = 10.0;
constexpr double kFoldedSpanToleranceDb = 10.0;
// A left/right pair is swapped where the input's balance between them is at least this, and the output's lies the
// other way by at least kSwappedBalanceDb, in most spans: a fold-down keeps a balance's side, whatever its trims.
constexpr double kBalanceDb = 3.0;
constexpr double kSwappedBalanceDb = 1.5;

// Each channel's level over the whole length is kept at this many points at most, for the report page.
constexpr std::size_t kLevelStripPoints = 600;

// A channel's level over time, one value per step; nothing for digital silence.
using LevelStrip = std::vector<std::optional<double>>;

// The written programme's loudness, all written channels together (verify/loudness.h). Loudness below the absolute
// gate (-70 LUFS) is silence, and nothing stands for it.
struct LoudnessFigures {
    std::optional<double> integratedLufs; // nothing when every block is gated out
    std::optional<double> rangeLu;        // nothing when every short-term block is gated out
    std::optional<double> maxMomentaryLufs;
    std::optional<double> maxShortTermLufs; // nothing for a programme shorter than 3 s
    // Short-term loudness every `shortTermStepSeconds`, the first ending 3 s in: the blocks the range is taken from.
    std::vector<std::optional<double>> shortTerm;
    double shortTermStepSeconds = 1;
    // The channels that counted, by name, with their weights; the LFE does not count.
    std::vector<std::pair<std::string, double>> weights;
};

// The dialogue level the stream's frames give, in dB (-31 to -1); AC-3 and E-AC-3 only.
struct DialnormFigures {
    int first = 0;
    int lowest = 0;
    int highest = 0;
    bool Changes() const { return lowest != highest; }
};

// What measuring saw become of a file while the launcher wrote it.
enum class WhileWritten { Kept, Truncated, Deleted };

// One stretch of the input whose levels were compared, in seconds.
struct ComparedSpan {
    double startSeconds = 0;
    double endSeconds = 0;
};

// One written channel in one compared span, against FFmpeg's decode of the same speaker there.
// For a folded channel the levels are those of its fold-down, and the peak is the channel's own.
struct SpanLevel {
    double rmsDbfs = -INFINITY;
    double peakDbfs = -INFINITY;
    double inputRmsDbfs = -INFINITY;
    bool complete = false;     // the channel holds the whole span
    std::optional<int> offset; // samples the channel lies behind the input; found on noise-like material only
    double inputPeakDbfs = -INFINITY;
};

// Consecutive spans in which a channel is silent, or far off, where the input has sound.
struct SpanFault {
    double startSeconds = 0;
    double endSeconds = 0;
    bool silent = false;
    double differenceDb = 0; // the largest of its spans, after any common DRC gain
};

// What was measured of one written channel and what the rules made of it.
struct ChannelFigures {
    std::string name;      // as the layout names it
    std::size_t index = 0; // the channel's place in the layout, which is its row in the list
    std::string file;      // UTF-8 path of the file it was read from
    bool read = false;     // the file could be read; nothing below holds otherwise
    double peakDbfs = -INFINITY;
    double rmsDbfs = -INFINITY;
    uint64_t clipped = 0;
    double durationSeconds = 0;
    std::optional<double> truePeakDbtp; // oversampled 4 times below 96 kHz, twice below 192 kHz (ChannelLoudness)
    // RMS in dBFS every VerificationReport::stripSeconds from the start; nothing for digital silence.
    LevelStrip levelStrip;
    std::optional<double> inputRmsDbfs;    // the same speaker in FFmpeg's own decode of the spans compared
    std::optional<double> inputPeakDbfs;   // and its peak there
    std::optional<double> comparedRmsDbfs; // this channel in the same spans
    // Where the comparison folds: the other written speakers folded into this channel's level, and the input's
    // speakers it is compared with when they are not this speaker alone.
    std::vector<std::string> foldedWritten;
    std::vector<std::string> foldedInput;
    // A written speaker with no counterpart of its own in the input: the channel whose fold-down holds it.
    std::string comparedWithin;
    // Judged as a fold-down, a render's against its core or a channel against a downmix of the input, with the wider
    // tolerances; otherwise as the same speaker decoded twice.
    bool folded = false;
    std::vector<SpanLevel> spans;                   // one per span of the report, where levels were compared
    WhileWritten whileWritten = WhileWritten::Kept; // the figures are those of the file as it was left
    // Filled by ApplyVerificationRules.
    bool silent = false;
    bool silenceAllowed = false; // silent as the input is there, or a speaker a render may leave silent
    bool shortened = false;
    std::string swappedWith;
    bool misrouted = false;
    std::vector<SpanFault> spanFaults; // only for a channel that matches its input as a whole
    std::optional<int> offsetSamples;  // the offset most spans show
    bool offsetSteady = true;          // every span that shows an offset shows that one
    std::string formatFault;           // what the file's header says against the job ("16-bit, not 24-bit")

    bool Folded() const { return folded; }
    bool SilenceFaulted() const { return silent && !silenceAllowed; }
    bool Warned() const {
        return whileWritten != WhileWritten::Kept || !formatFault.empty() ||
               (read && (SilenceFaulted() || clipped > 0 || shortened || !spanFaults.empty()));
    }
};

// What a written file's header says it holds.
struct FileFormat {
    bool integerPcm = false;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
};
// What of `found` differs from what the job asked for ("16-bit, not 24-bit; 44100 Hz, not 48000 Hz"); empty when
// nothing does. An expectation of 0 is not checked.
std::string FormatFault(const FileFormat& found, unsigned channels, unsigned rate, unsigned bits);

// The multichannel file's header against the layout.
struct HeaderCheck {
    bool readable = false;
    unsigned channels = 0;
    uint32_t mask = 0;
    unsigned expectedChannels = 0;
    std::optional<uint32_t> expectedMask; // the mask the completion step writes, when it writes one
    std::string formatFault;              // its format, rate or bits against the job's
    bool Matches() const;
};

struct VerificationReport {
    std::vector<ChannelFigures> channels; // in layout order
    double inputDurationSeconds = 0;      // 0 when unknown
    bool levelsCompared = false;          // FFmpeg decoded the input, and the channels were compared with it
    std::string notComparedReason;        // why not, where they were not: "FFmpeg cannot decode it"
    bool levelsRelative = false;          // a common gain (DRC applied) is allowed between output and input levels
    bool render = false; // the outputs are a render of Atmos, compared with FFmpeg's decode of its core
    std::vector<std::string> inputSpeakers; // what FFmpeg decodes of the input, where that is known
    // The offset every compared channel shares with the others (a decoder's or renderer's own latency): told once.
    std::optional<int> commonOffsetSamples;
    std::vector<ComparedSpan> spans;   // where the levels were compared, in order
    std::optional<HeaderCheck> header; // RF64 jobs only
    double stripSeconds = 0;           // the step of every channel's level strip
    std::optional<LoudnessFigures> loudness;
    std::optional<DialnormFigures> dialnorm; // nothing where the stream gives none
    std::vector<std::string> warnings;       // filled by ApplyVerificationRules
};

// A channel is short when it lacks more than this part of the input's duration, or more than kShortSeconds.
constexpr double kShortFraction = 0.01;
constexpr double kShortSeconds = 0.1;

// Decides silent, short, swapped and misrouted for every channel, then where a channel that matches as a whole is
// silent or far off in some spans, and its offset; writes the warnings, in a fixed order.
void ApplyVerificationRules(VerificationReport& report);

// One line for the status bar: "12 channels: all present, 0 clipped" or "12 channels: Ltr silent".
std::string VerificationSummary(const VerificationReport& report);

// h:mm:ss, rounded down for a start and up for an end, so that a stretch named holds the spans it stands for.
std::string ClockText(double seconds, bool up);
// "0:41:10-0:41:15", as the warnings name a stretch.
std::string StretchText(double startSeconds, double endSeconds);

// "The outputs are 1536 samples later than FFmpeg's decode of the input, all channels alike."
std::string CommonOffsetText(int offset);

// The figures of one channel, one per line, for its row's tooltip.
std::string ChannelTip(const ChannelFigures& channel, double inputDurationSeconds);
