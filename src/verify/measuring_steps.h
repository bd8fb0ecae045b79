#pragma once

// The steps of measuring shared by the measuring after a job and the one that follows the launcher.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify/figures.h"
#include "verify/measuring.h"
#include "verify/measuring_plan.h"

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

// One written file through the meters, one meter per channel of the file.
struct MeteredFile {
    std::vector<ChannelMeter> meters;
    double seconds = 0;
};

// The rows of the report, unread, and what measuring reads to fill them.
struct MeasuringRows {
    VerificationReport report;
    std::vector<std::wstring> files; // the RF64 file, or one file per row
    bool rf64 = false;
    bool compareLevels = false;   // FFmpeg decodes the input to exactly the layout's speakers
    std::vector<int> speakers;    // of the rows, for that decode
    std::vector<size_t> wavOrder; // the rows of the RF64 file's channels, in its order
};

MeasuringRows RowsToMeasure(const MeasuringPlan& plan);

// Reads a file the launcher wrote through FFmpeg's WAV reader; nothing when it is no integer PCM file FFmpeg reads,
// or when `stop` was set.
std::optional<MeteredFile> MeterPcmFile(const std::wstring& path, const std::atomic<bool>& stop,
                                        MeasuringProgressMeter& meter);

// Puts the meters of `rows.files[file]` into the rows.
void TakeFile(MeasuringRows& rows, size_t file, const MeteredFile& metered);

// What FFmpeg makes of the input: its levels per row where it decodes to those speakers, otherwise its length from
// its packets alone.
struct InputFigures {
    std::vector<ChannelMeter> meters;
    std::optional<double> decodedSeconds; // set when the levels were measured
    std::optional<double> demuxedSeconds;
};

// Nothing once `stop` is set.
std::optional<InputFigures> MeasureInput(const MeasuringRows& rows, const std::wstring& inputPath,
                                         const std::atomic<bool>& stop, MeasuringProgressMeter& meter);

void TakeInput(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input);

HeaderCheck CheckRf64Header(const MeasuringPlan& plan);

// 0 when the file cannot be found.
uint64_t FileBytes(const std::wstring& path);
