// Times the verification of a per-channel AC-3 5.1 job's six mono WAV files (with FFmpeg's own decode of the input
// for the level comparison), as the worker runs it after a job.
//   verify_bench INPUT.ac3 OUTPUT.wavs ROUNDS      (the files OUTPUT.01_L.wav ... OUTPUT.06_Rs.wav must exist)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "job/plan_measuring.h"
#include "verify/measuring.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: verify_bench INPUT OUTPUT.wavs ROUNDS\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    JobSnapshot snapshot;
    JobSettings& settings = snapshot.settings;
    settings.inputPath = argv[1];
    settings.outputPath = argv[2];
    settings.kind = InputKind::Ac3;
    settings.layout = {"5.1", 7, {"L", "R", "C", "LFE", "Ls", "Rs"}};
    settings.bits = 24;
    snapshot.inputChannelMask = 0x60F;
    const MeasuringPlan plan = PlanMeasuring(snapshot, BuildPipelineCommand(settings));
    const std::atomic<bool> never{false};
    const int rounds = std::max(1, _wtoi(argv[3]));

    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    VerificationReport report;
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        report = MeasureOutputs(plan, never).value_or(VerificationReport{});
        QueryPerformanceCounter(&end);
        times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s\n", VerificationSummary(report).c_str());
    std::printf("verification best %.3f s, median %.3f s over %d rounds\n", times.front(), times[times.size() / 2],
                rounds);
    return report.levelsCompared ? 0 : 1;
}
