#pragma once

// The steps of measuring shared by the measuring after a job and the one that follows the launcher.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layouts/speakers.h"
#include "verify/figures.h"
#include "verify/file_meters.h"
#include "verify/measuring.h"
#include "verify/measuring_plan.h"
#include "verify/spans.h"

// Counts the bytes every reader of one measuring has taken, for its percentage; `shared`, when given, follows the
// count for another thread.
class MeasuringProgressMeter {
public:
    MeasuringProgressMeter(uint64_t totalBytes, const MeasuringProgress& report,
                           std::atomic<uint64_t>* sharedCount = nullptr)
        : total(totalBytes), progress(report), shared(sharedCount) {}

    void Done(uint64_t bytes) {
        done += bytes;
        Report();
    }
    // `bytes` read so far by a reader whose earlier reads were not yet counted.
    void Reading(uint64_t bytesSoFar) {
        current = bytesSoFar;
        Report();
    }
    void FileEnded() {
        done += current;
        current = 0;
    }

private:
    void Report() {
        if (shared)
            shared->store(done + current);
        if (!progress || total == 0)
            return;
        const uint64_t read = done + current;
        const int percent = read >= total ? 100 : static_cast<int>(read * 100 / total);
        if (percent <= reported)
            return;
        reported = percent;
        progress(percent);
    }

    uint64_t total;
    const MeasuringProgress& progress;
    std::atomic<uint64_t>* shared;
    uint64_t done = 0;
    uint64_t current = 0;
    int reported = -1;
};

// One written file through the meters, one meter per channel of the file, and its channels' sums in the spans.
struct MeteredFile {
    std::vector<ChannelMeter> meters;
    double seconds = 0;
    int rate = 0;
    std::vector<std::vector<SpanSums>> spans; // [channel of the file][grid span]; empty where levels are not compared
    std::vector<LevelStrip> strips;           // [channel of the file]
    std::vector<ChannelLoudness> loudness;    // [channel of the file]

    static MeteredFile Of(const FileMeters& meters, int rate, const std::optional<SpanTaker>& spans);
};

// The rows of the report, unread, and what measuring reads to fill them.
struct MeasuringRows {
    VerificationReport report;
    std::vector<std::wstring> files; // the RF64 file, or one file per row
    bool rf64 = false;
    bool compareLevels = false;       // the written speakers fold onto the input's, which FFmpeg is asked to decode
    std::vector<int> inputSpeakers;   // what FFmpeg decodes of the input, as AVChannel, in its WAV order
    std::vector<FoldGroup> groups;    // the written layout and the input's speakers folded onto each other
    std::vector<size_t> rowOfChannel; // the row of each layout channel; SIZE_MAX for one not written
    std::vector<size_t> excerptInput; // per row, the input speaker whose excerpts its own are searched against
    std::vector<size_t> wavOrder;     // the rows of the RF64 file's channels, in its order
    SpanPlan spanPlan;
    std::unique_ptr<SpanBoard> board; // pairs the input's excerpts with the rows'
    // Per row, what TakeFile and MeterEndSpans put in: the grid's spans and the end span, at the file's rate.
    std::vector<std::vector<SpanSums>> outputSpans;
    std::vector<SpanSums> outputEnd;
    std::vector<int> outputRates;
    std::vector<std::optional<ChannelLoudness>> loudness; // per row, once its file is taken
};

MeasuringRows RowsToMeasure(const MeasuringPlan& plan);

// The row that channel `channel` of `rows.files[file]` holds; SIZE_MAX when none does.
size_t RowOf(const MeasuringRows& rows, size_t file, size_t channel);

// Takes the spans of `rows.files[file]`, read at `rate` with `channels` channels, handing its excerpts to the board;
// nothing where levels are not compared.
std::optional<SpanTaker> OutputSpanTaker(const MeasuringRows& rows, size_t file, int rate, size_t channels);

// Reads a file the launcher wrote through FFmpeg's WAV reader; nothing when it is no integer PCM file FFmpeg reads,
// or when `stop` was set.
std::optional<MeteredFile> MeterPcmFile(const MeasuringRows& rows, size_t file, const std::atomic<bool>& stop,
                                        MeasuringProgressMeter& meter);

// Puts the meters of `rows.files[file]` into the rows.
void TakeFile(MeasuringRows& rows, size_t file, const MeteredFile& metered);

// What FFmpeg makes of the input: its levels per speaker in the spans where it decodes it, otherwise its length
// from its packets alone.
struct InputFigures {
    std::vector<std::vector<SpanSums>> spans; // [input speaker][grid span]
    std::vector<SpanSums> end;                // per input speaker, the end span; empty when decoded whole
    int rate = 0;
    int64_t totalSamples = 0;
    std::optional<double> decodedSeconds; // set when the levels were measured
    std::optional<double> demuxedSeconds;
    std::optional<DialnormFigures> dialnorm; // AC-3 and E-AC-3 only, from every frame
};

// Decodes the plan's spans of the input, waiting while the board says the outputs are far behind. Nothing once
// `stop` is set.
std::optional<InputFigures> MeasureInput(const MeasuringRows& rows, const std::wstring& inputPath,
                                         const std::atomic<bool>& stop, MeasuringProgressMeter& meter);

// Once the input's length is known: reads each file's end span, where the input was not decoded whole.
void MeterEndSpans(MeasuringRows& rows, const InputFigures& input);

void TakeInput(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input);

// Once every file is taken: the end spans, the input's figures, the programme's loudness, the strips thinned and the
// rules applied.
void Conclude(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input);

HeaderCheck CheckRf64Header(const MeasuringPlan& plan);

// 0 when the file cannot be found.
uint64_t FileBytes(const std::wstring& path);
