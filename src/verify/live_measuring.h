#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "verify/figures.h"
#include "verify/measuring.h"
#include "verify/measuring_plan.h"

class FileFollower;
class InputMeter;
struct MeasuringRows;

// Measures a job's files while the launcher writes them, and FFmpeg's decode of the input alongside, each on a thread
// below the launcher's priority until it has ended: then only what it wrote last and the final headers remain.
// The figures are those MeasureOutputs gives for the same files; a file that could not be followed to its end is
// measured that way instead.
class LiveMeasuring {
public:
    // Right before the launcher starts: files already there count as the launcher's once it has changed them.
    explicit LiveMeasuring(MeasuringPlan plan);
    // Ends the threads and drops whatever they measured.
    ~LiveMeasuring();
    LiveMeasuring(const LiveMeasuring&) = delete;
    LiveMeasuring& operator=(const LiveMeasuring&) = delete;

    // The launcher has completed: its files are read to their ends from now on, at normal priority, while the owner
    // goes on.
    void LauncherEnded();
    // Waits for the rest, reads the RF64 header (patched by then) and applies the rules; nothing once `stop` is set.
    std::optional<VerificationReport> Finish(const std::atomic<bool>& stop, const MeasuringProgress& progress);
    // After Finish: the files measured while they were written; the others were read after the launcher.
    size_t FilesFollowed() const { return followed; }
    // The threads' priorities as the system has them, the files' thread first.
    std::vector<int> ThreadPriorities() const;
    // After Finish: the CPU seconds each thread spent, for benchmarks.
    struct ThreadCpu {
        double files = 0;
        double input = 0;
    };
    ThreadCpu CpuSpent() const { return cpu; }

private:
    void EndThreads();
    void AtNormalPriority();

    MeasuringPlan plan;
    std::atomic<bool> quit{false};
    std::unique_ptr<MeasuringRows> rows;
    std::unique_ptr<FileFollower> files;
    std::unique_ptr<InputMeter> input;
    size_t followed = 0;
    ThreadCpu cpu;
};
