// One run of a per-channel 32-bit job with the stand-in launcher, without the window (as the console program runs
// it), in one of three ways, each in a process of its own so that its peak working set is its own:
//   alone  the launcher's command alone, as the job starts it;
//   live   the whole job, measuring while the launcher writes;
//   after  the launcher, then the measuring as it was before (the files read again, FFmpeg's decode of the input).
// Prints one line of figures.
//   live_bench MODE LAUNCHER_FOLDER INPUT OUTPUT_FOLDER CHANNELS     (CHANNELS: 6, AC-3 5.1; 12, Atmos 7.1.4)
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "framework/shell.h"
#include "job/decode_job.h"
#include "job/launcher.h"
#include "job/plan_measuring.h"
#include "verify/measuring.h"
#include "verify/report.h"

namespace {

double Seconds(LONGLONG ticks) {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

LONGLONG Now() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// User and kernel time of this process, which is all of measuring's work and none of the launcher's.
double CpuSeconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double PeakWorkingSetMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

JobSnapshot Snapshot(const std::wstring& launcherFolder, const std::wstring& input, const std::wstring& output,
                     int channels) {
    JobSnapshot snapshot;
    JobSettings& settings = snapshot.settings;
    settings.inputPath = input;
    settings.outputPath = output + L"\\movie.wavs";
    settings.bits = 32;
    settings.toolCommand = LauncherCommand(LauncherPrefix(launcherFolder));
    settings.pluginPrefix = LauncherPrefix(launcherFolder);
    snapshot.inputChannelMask = 0x60F;
    if (channels == 12) {
        settings.kind = InputKind::Eac3Atmos;
        settings.layout = {"7.1.4", 16, {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"}};
    } else {
        settings.kind = InputKind::Ac3;
        settings.layout = {"5.1", 7, {"L", "R", "C", "LFE", "Ls", "Rs"}};
    }
    return snapshot;
}

double RunLauncher(const PipelineCommand& command) {
    kavrel::Shell shell;
    std::wstring output;
    const LONGLONG start = Now();
    shell.Execute(
        command.commandLine, [](std::wstring, int) {}, -1, output);
    return Seconds(Now() - start);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6) {
        std::fwprintf(stderr, L"usage: live_bench alone|live|after LAUNCHER_FOLDER INPUT OUTPUT_FOLDER 6|12\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const std::wstring mode = argv[1];
    const JobSnapshot snapshot = Snapshot(argv[2], argv[3], argv[4], _wtoi(argv[5]));

    if (mode == L"alone") {
        // The job's own command, paths in the form the job gives them.
        const PipelineCommand command = DecodeJob(snapshot).Command();
        const double launcher = RunLauncher(command);
        std::printf("mode=alone launcher=%.3f peak_ws_mb=%.1f cpu=%.3f\n", launcher, PeakWorkingSetMb(), CpuSeconds());
        return 0;
    }
    if (mode == L"after") {
        const PipelineCommand command = BuildPipelineCommand(snapshot.settings);
        const double launcher = RunLauncher(command);
        const LONGLONG exited = Now();
        const std::atomic<bool> never{false};
        const auto report = MeasureOutputs(PlanMeasuring(snapshot, command), never);
        JobDescription description;
        WriteReportFile(command.outputBase + L".report.json",
                        VerificationJson(description, report ? &*report : nullptr));
        const double tail = Seconds(Now() - exited);
        std::printf("mode=after launcher=%.3f exit_to_report=%.3f whole=%.3f peak_ws_mb=%.1f cpu=%.3f summary=\"%s\"\n",
                    launcher, tail, launcher + tail, PeakWorkingSetMb(), CpuSeconds(),
                    report ? VerificationSummary(*report).c_str() : "-");
        return report ? 0 : 1;
    }
    DecodeJob job(snapshot);
    LONGLONG started = 0, exited = 0;
    JobEvents events;
    events.phase = [&](JobPhase phase) {
        if (phase == JobPhase::Decoding)
            started = Now();
    };
    events.finished = [&] { exited = Now(); };
    job.Run(events);
    const LONGLONG ended = Now();
    const LiveMeasuring::ThreadCpu threads = job.MeasuringCpu();
    std::printf("mode=live launcher=%.3f exit_to_report=%.3f whole=%.3f peak_ws_mb=%.1f cpu=%.3f files_cpu=%.3f "
                "input_cpu=%.3f followed=%zu/%zu summary=\"%s\"\n",
                Seconds(exited - started), Seconds(ended - exited), Seconds(ended - started), PeakWorkingSetMb(),
                CpuSeconds(), threads.files, threads.input, job.FilesFollowed(), job.Command().channelFiles.size(),
                job.Figures() ? VerificationSummary(*job.Figures()).c_str() : "-");
    return job.Figures() && job.ReportWritten() ? 0 : 1;
}
