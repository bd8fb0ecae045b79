// Whole decode jobs through the real window, with the stand-in launcher at the launcher's default place: a job's wall
// time against the launcher run directly, how late progress reaches the rows, and how quickly the page answers while a
// chatty launcher runs. See bench/README.md.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/main_window.h"
#include "bench_support.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "job/launcher.h"
#include "job/output_bits.h"
#include "page/gui.h"
#include "page/progress_list.h"
#include "resources/resource.h"
#include "support/drop_files.h"
#include "support/message_box_capture.h"

namespace {

using namespace bench;

// Succeeded compares the captured caption with this exactly, its last character being the
// fullwidth exclamation mark U+FF01.
constexpr wchar_t kSuccessCaption[] = L"Success\uFF01";
// One progress row and one WAV file per channel; Choose and every output check compare against
// this.
constexpr size_t kChannels = 6;

// Median and Percentile return 0 for an empty set and the maximum is guarded the same way, so an
// empty set prints zeros rather than failing.
void PrintSpread(const char* what, const std::vector<double>& values) {
    std::printf("  %s: %zu samples, median %.1f ms, p95 %.1f ms, p99 %.1f ms, max %.1f ms\n", what, values.size(),
                Median(values), Percentile(values, 95), Percentile(values, 99),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

// Notes when the first message box on this thread is about to be shown; the page's only box in a job is its result.
class BoxClock {
public:
    // The hook sees only this thread's windows, and active is one static pointer: a second live
    // BoxClock would take it over, and destroying either one clears it.
    BoxClock() : hook(SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId())) { active = this; }
    ~BoxClock() {
        UnhookWindowsHookEx(hook);
        active = nullptr;
    }
    BoxClock(const BoxClock&) = delete;
    BoxClock& operator=(const BoxClock&) = delete;

    LONGLONG shownAt = 0;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        BoxClock* self = active;
        // HCBT_ACTIVATE arrives just before a window is activated; the nonzero test keeps the
        // first match, so later boxes never move shownAt.
        if (self && code == HCBT_ACTIVATE && !self->shownAt) {
            const auto window = reinterpret_cast<HWND>(wParam);
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            // A message box's text is the static control 0xFFFF; the main window shares the dialog class.
            if (std::wstring(className) == L"#32770" && GetDlgItem(window, 0xFFFF))
                self->shownAt = Counter();
        }
        // Every event is passed on, including those that arrive after active was cleared.
        return CallNextHookEx(self ? self->hook : nullptr, code, wParam, lParam);
    }

    static inline BoxClock* active = nullptr;
    HHOOK hook;
};

// Counter ticks; boxShown stays 0 when no box was recognised.
struct JobRun {
    LONGLONG okSent = 0;
    LONGLONG boxShown = 0;
    LONGLONG workerEnded = 0;
    std::vector<MessageBoxCapture::Box> boxes;

    // Exactly one captured box with the success caption; an error box, or any extra box, makes the
    // run a failure.
    bool Succeeded() const { return boxes.size() == 1 && boxes[0].caption == kSuccessCaption; }
};

// The main window, with what these benchmarks do with it.
class Window : public MainWindow {
public:
    // Every channel in its own 32-bit WAV file under `outputPath`'s name.
    bool Choose(const std::wstring& input, const std::wstring& outputPath) {
        // Also requires one progress row per channel, so an input with another layout is refused
        // here.
        return MainWindow::Choose(input, outputPath, kDefaultBits) &&
               SendMessageW(Page().progressList, LVM_GETITEMCOUNT, 0, 0) == static_cast<LRESULT>(kChannels);
    }

    // The item data of row 0; ProgressLatency compares it with the tap's logged percents, so it is
    // read as that row's progress.
    LPARAM FirstRowValue() const {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        SendMessageW(Page().progressList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return item.lParam;
    }

    // Presses OK and keeps this thread's messages flowing until the job's worker has ended, answering the result
    // box; `onWake` runs each time the wait returns, at least every `wakeMilliseconds`.
    JobRun Run(const std::function<void()>& onWake = {}, DWORD wakeMilliseconds = 20) {
        JobRun run;
        MessageBoxCapture boxes;
        BoxClock clock;
        run.okSent = Counter();
        // The click is sent, not posted, so the page's handler has run and started the job before
        // Running is first checked.
        SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), reinterpret_cast<LPARAM>(Item(IDC_OK)));
        while (Page().Running()) {
            HANDLE thread = Page().Thread();
            // The handle is fetched again on each pass; the wait ends when the worker ends, when
            // any message arrives, or after wakeMilliseconds.
            MsgWaitForMultipleObjects(1, &thread, FALSE, wakeMilliseconds, QS_ALLINPUT);
            PumpMessages();
            if (onWake)
                onWake();
        }
        // Taken before the last pump, so the time to the worker's end does not include the
        // handling of whatever is still queued.
        run.workerEnded = Counter();
        // Anything still queued when the worker ended is handled here, before shownAt and the
        // captured boxes are read.
        PumpMessages();
        run.boxShown = clock.shownAt;
        run.boxes = boxes.boxes();
        return run;
    }
};

// exitCode starts at 1, so a launcher that could not be started reads as a failure, with 0 ms.
struct DirectRun {
    double milliseconds = 0;
    DWORD exitCode = 1;
};

// The launcher started the way a plain caller would: both streams into one pipe read as it fills, until it exits.
DirectRun RunDirectly(std::wstring command) {
    DirectRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 1024 * 1024))
        return run;
    kavrel::ScopedHandle readEnd(read);
    kavrel::ScopedHandle writeEnd(write);
    // Only the write end is passed to the child.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    PROCESS_INFORMATION info{};
    const LONGLONG start = Counter();
    // CreateProcessW may write into its command line buffer, which is why command is taken by
    // value and passed through data().
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "cannot start the launcher: %lu\n", GetLastError());
        return run;
    }
    kavrel::ScopedHandle process(info.hProcess);
    CloseHandle(info.hThread);
    // The parent's copy of the write end must close, or ReadFile would never see the pipe end when
    // the child exits, and the loop below would never finish.
    writeEnd.Reset();
    std::vector<char> buffer(64 * 1024);
    DWORD count = 0;
    // The output is discarded; reading it as it arrives keeps the child from blocking on a full
    // pipe, and the loop ends when ReadFile fails or returns no bytes once every write end is
    // closed.
    while (ReadFile(readEnd.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) && count > 0) {
    }
    WaitForSingleObject(process.Get(), INFINITE);
    // Measured from just before CreateProcessW until the child has exited, so process start-up
    // counts, as it does in a job.
    run.milliseconds = Milliseconds(Counter() - start);
    GetExitCodeProcess(process.Get(), &run.exitCode);
    return run;
}

struct Options {
    std::wstring standIn;
    std::wstring tap;
    std::wstring input;
    std::wstring work;
    int rounds = 7;
    int latencyRuns = 3;
    double pacedSpeed = 3;
    long fillerBytesPerSecond = 64 * 1024;
    long latencyFillerBytesPerSecond = 0;
    std::wstring only;
};

bool WantsBenchmark(const Options& options, const wchar_t* name) {
    return options.only.empty() || options.only == name;
}

// What the page's share of a job is made of, each piece timed on its own: a progress update and the "OK" marker's
// controls, both sent from another thread as the worker does, against a bare round trip; and the result box.
void TimeWindowShare(Window& window) {
    // The worker thread fills update, controls and roundTrip without locks; this thread reads them
    // only after join.
    const HWND page = window.Page().hwnd;
    const HWND list = window.Page().progressList;
    std::vector<double> update, controls, roundTrip;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            LONGLONG start = Counter();
            // The third argument runs from 1 to 99 and back to 1, never reaching 0 or 100.
            SetProgressOfRows(list, -1, 1 + i % 99);
            update.push_back(Milliseconds(Counter() - start));
            start = Counter();
            for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
                EnableWindow(GetDlgItem(page, id), i % 2);
            controls.push_back(Milliseconds(Counter() - start));
            start = Counter();
            // A send to another thread's window waits until that thread handles it, so this
            // measures only the cost of crossing to the pumping thread.
            SendMessageW(page, WM_NULL, 0, 0);
            roundTrip.push_back(Milliseconds(Counter() - start));
            Sleep(5);
        }
        done = true;
    });
    // This thread must keep pumping, or every send from the worker, and every update it makes,
    // would block until the loop ended.
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    worker.join();
    // Puts the rows back at 0 and re-enables the controls, whatever state the last pass left.
    SetProgressOfRows(list, -1, 0);
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EnableWindow(GetDlgItem(page, id), TRUE);

    std::vector<double> box;
    for (int i = 0; i < 20; ++i) {
        MessageBoxCapture capture;
        BoxClock clock;
        const LONGLONG start = Counter();
        // The caption matches a job's success box, so BoxClock and the capture treat it the same
        // way; the time runs from the call until the box is activated.
        MessageBoxExW(page, L"Decoding completed\uFF1A0:00:00.30", kSuccessCaption, MB_OK | MB_ICONINFORMATION,
                      MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
        box.push_back(Milliseconds(clock.shownAt - start));
    }
    std::printf("  where the window's share goes, each piece alone:\n");
    PrintSpread("one progress update of all rows, sent from another thread", update);
    PrintSpread("the three controls enabled from another thread", controls);
    PrintSpread("a bare WM_NULL round trip from another thread", roundTrip);
    PrintSpread("a result box, MessageBoxExW until it is shown", box);
}

bool WholeJobAgainstLauncherAlone(const Options& options) {
    // The launcher at the default place is restored when this function returns, on every path.
    InstalledLauncher launcher;
    if (!launcher.Install(options.standIn)) {
        std::fprintf(stderr, "cannot install the stand-in: %lu\n", GetLastError());
        return false;
    }
    const std::wstring outputs = options.work + L"\\out";
    CreateDirectoryW(outputs.c_str(), nullptr);
    // Clearing the folder first means WavFilesIn counts only what this run wrote.
    DeleteFilesIn(outputs);
    Window window;
    if (!window.Created() || !window.Choose(options.input, outputs + L"\\job.wavs"))
        return false;

    // One round of each first, unmeasured: it fills the caches and gives the page's command line.
    const JobRun warmJob = window.Run();
    if (!warmJob.Succeeded() || WavFilesIn(outputs) != kChannels) {
        std::fprintf(stderr, "the job failed or wrote %zu WAV files\n", WavFilesIn(outputs));
        return false;
    }
    // The command line the page built for the warm job, so every direct run does the same work
    // into the same folder.
    const std::wstring command = window.Page().Job()->Command().commandLine;
    DeleteFilesIn(outputs);
    // The direct run must also exit with 0 and write every channel before any timing starts.
    if (RunDirectly(command).exitCode != 0 || WavFilesIn(outputs) != kChannels) {
        std::fprintf(stderr, "the launcher run directly failed\n");
        return false;
    }

    std::printf("Whole job through the window against the launcher alone (%d rounds, unpaced, %zu WAV files of 32 "
                "bits)\n",
                options.rounds, kChannels);
    std::vector<double> toBox, toWorkerEnd, direct;
    for (int round = 0; round < options.rounds; ++round) {
        // Alternating which goes first keeps a drift of the machine from favouring either side.
        for (int side = 0; side < 2; ++side) {
            DeleteFilesIn(outputs);
            // Round 0 runs the window first, round 1 the launcher first, and so on, alternating
            // each round.
            if ((round + side) % 2 == 0) {
                const JobRun run = window.Run();
                if (!run.Succeeded() || !run.boxShown) {
                    std::fprintf(stderr, "round %d: the job did not succeed\n", round + 1);
                    return false;
                }
                // From the OK click to the result box's activation; the second figure ends when
                // the worker ends, before the box is answered.
                toBox.push_back(Milliseconds(run.boxShown - run.okSent));
                toWorkerEnd.push_back(Milliseconds(run.workerEnded - run.okSent));
            } else {
                const DirectRun run = RunDirectly(command);
                if (run.exitCode != 0) {
                    std::fprintf(stderr, "round %d: the launcher failed with %lu\n", round + 1, run.exitCode);
                    return false;
                }
                direct.push_back(run.milliseconds);
            }
            // Checked after each side, so a side that wrote too few files stops the benchmark.
            if (WavFilesIn(outputs) != kChannels) {
                std::fprintf(stderr, "round %d: %zu files written\n", round + 1, FileNames(outputs).size());
                return false;
            }
        }
        // Both sides run in every round, so each back() is this round's figure.
        std::printf("  round %d: window %.1f ms to the result box, %.1f ms to the worker's end; launcher alone "
                    "%.1f ms\n",
                    round + 1, toBox.back(), toWorkerEnd.back(), direct.back());
    }
    DeleteFilesIn(outputs);
    const double launcherAlone = Median(direct);
    // Ratios of medians; the 1.05 target lets the window take at most 5% longer than the launcher
    // alone.
    std::printf("  medians: window %.1f ms to the result box (%.1f ms to the worker's end), launcher alone %.1f ms; "
                "ratio %.3f (%.3f), target <= 1.05\n",
                Median(toBox), Median(toWorkerEnd), launcherAlone, Median(toBox) / launcherAlone,
                Median(toWorkerEnd) / launcherAlone);
    TimeWindowShare(window);
    return true;
}

// One line of the tap's log: the counter ticks when the line was logged and the percent it
// carried.
struct ProgressLine {
    LONGLONG counter;
    int percent;
};

// Reads "ticks percent" pairs until the first pair that does not parse; a missing log gives an
// empty list.
std::vector<ProgressLine> ReadTapLog(const std::wstring& path) {
    std::vector<ProgressLine> lines;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return lines;
    long long counter = 0;
    int percent = 0;
    while (std::fscanf(file, "%lld %d", &counter, &percent) == 2)
        lines.push_back({counter, percent});
    std::fclose(file);
    return lines;
}

bool ProgressLatency(const Options& options) {
    InstalledLauncher launcher;
    if (!launcher.Install(options.tap)) {
        std::fprintf(stderr, "cannot install the tap: %lu\n", GetLastError());
        return false;
    }
    const std::wstring outputs = options.work + L"\\out";
    const std::wstring log = options.work + L"\\progress-lines.txt";
    CreateDirectoryW(outputs.c_str(), nullptr);
    ScopedVariable target(L"OMBRIVOX_TAP_LAUNCHER", options.standIn);
    ScopedVariable lines(L"OMBRIVOX_TAP_LOG", log);
    ScopedVariable speed(L"OMBRIVOX_STAND_IN_SPEED", std::to_wstring(options.pacedSpeed));
    ScopedVariable filler(L"OMBRIVOX_TAP_FILLER", std::to_wstring(options.latencyFillerBytesPerSecond));
    Window window;
    if (!window.Created() || !window.Choose(options.input, outputs + L"\\job.wavs"))
        return false;

    std::printf("Progress latency: a launcher line to the first row's value (%d jobs at %.2fx real time, %ld bytes/s "
                "of filler)\n",
                options.latencyRuns, options.pacedSpeed, options.latencyFillerBytesPerSecond);
    std::vector<double> latencies;
    size_t unmatched = 0;
    for (int job = 0; job < options.latencyRuns; ++job) {
        DeleteFilesIn(outputs);
        DeleteFileW(log.c_str());
        struct Change {
            LONGLONG counter;
            LPARAM value;
        };
        std::vector<Change> changes;
        // Starts from the row's current value, so only a real change is recorded.
        LPARAM last = window.FirstRowValue();
        // Every sent message wakes the wait at once; the short timeout only bounds how long a change could go unseen.
        const JobRun run = window.Run(
            [&] {
                const LPARAM value = window.FirstRowValue();
                if (value == last)
                    return;
                changes.push_back({Counter(), value});
                last = value;
            },
            2);
        if (!run.Succeeded()) {
            std::fprintf(stderr, "job %d did not succeed\n", job + 1);
            return false;
        }
        const std::vector<ProgressLine> written = ReadTapLog(log);
        std::vector<double> ofThisJob;
        for (const auto& change : changes) {
            // The completion step's reset to 0 answers no line.
            if (change.value <= 0)
                continue;
            // The first logged line with the same percent, so a value logged twice is timed from
            // its earliest line; a line at tick X showing 42 and the row showing 42 at tick Y give
            // Y − X.
            const auto line = std::find_if(written.begin(), written.end(),
                                           [&](const ProgressLine& l) { return l.percent == change.value; });
            // No logged line carries this value, such as the end marker's 100.
            if (line == written.end()) {
                ++unmatched;
                continue;
            }
            ofThisJob.push_back(Milliseconds(change.counter - line->counter));
        }
        std::printf("  job %d: %.1f s, %zu position lines, %zu row changes matched, median %.1f ms, max %.1f ms\n",
                    job + 1, Milliseconds(run.workerEnded - run.okSent) / 1000, written.size(), ofThisJob.size(),
                    Median(ofThisJob), ofThisJob.empty() ? 0.0 : *std::max_element(ofThisJob.begin(), ofThisJob.end()));
        latencies.insert(latencies.end(), ofThisJob.begin(), ofThisJob.end());
    }
    DeleteFilesIn(outputs);
    DeleteFileW(log.c_str());
    PrintSpread("latency", latencies);
    std::printf("  least %.1f ms (negative would mean the two processes' clocks differ); %zu changes without a "
                "line of their value (the end marker's 100); target p95 <= 700 ms\n",
                latencies.empty() ? 0.0 : *std::min_element(latencies.begin(), latencies.end()), unmatched);
    // Fails only when no row change matched any line in any job.
    return !latencies.empty();
}

// Sends WM_NULL to the page from a thread of its own every 10 ms and times each round trip.
class Prober {
public:
    // The thread starts in the initialiser; it is declared last, so page, stop, trips and
    // unanswered are all set up before Probe runs.
    explicit Prober(HWND target) : page(target), thread([this] { Probe(); }) {}
    ~Prober() { Stop(); }
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    // Safe to call twice: the destructor calls it again after an explicit Stop, and the joinable
    // check skips the second join.
    void Stop() {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    // Written only by the probing thread; read them only after Stop has joined it.
    std::vector<double> trips;
    int unanswered = 0;

private:
    void Probe() {
        while (!stop) {
            DWORD_PTR result = 0;
            const LONGLONG start = Counter();
            // A send that times out returns 0 and counts as unanswered, but its trip of about 5000
            // ms is still recorded.
            const LRESULT answered = SendMessageTimeoutW(page, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
            trips.push_back(Milliseconds(Counter() - start));
            if (!answered)
                ++unanswered;
            Sleep(10);
        }
    }

    HWND page;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The idle phase measures the page with no job running, and the busy phase measures it from OK
// until the chatty job's worker ends.
bool Responsiveness(const Options& options) {
    InstalledLauncher launcher;
    if (!launcher.Install(options.tap)) {
        std::fprintf(stderr, "cannot install the tap: %lu\n", GetLastError());
        return false;
    }
    const std::wstring outputs = options.work + L"\\out";
    CreateDirectoryW(outputs.c_str(), nullptr);
    DeleteFilesIn(outputs);
    ScopedVariable target(L"OMBRIVOX_TAP_LAUNCHER", options.standIn);
    ScopedVariable filler(L"OMBRIVOX_TAP_FILLER", std::to_wstring(options.fillerBytesPerSecond));
    ScopedVariable speed(L"OMBRIVOX_STAND_IN_SPEED", std::to_wstring(options.pacedSpeed));
    Window window;
    if (!window.Created() || !window.Choose(options.input, outputs + L"\\job.wavs"))
        return false;

    std::printf("Responsiveness: WM_NULL round trips to the page from another thread every 10 ms\n");
    Prober idle(window.Page().hwnd);
    // 3000 ms in counter ticks.
    const LONGLONG until = Counter() + TicksOf(3000);
    while (Counter() < until) {
        // The round trips depend on this loop, because WM_NULL sent to the page is handled only
        // when this thread pumps its messages.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PumpMessages();
    }
    idle.Stop();
    PrintSpread("idle page, 3 s", idle.trips);

    // Started before Run, so the busy trips also cover the OK click and the last pump.
    Prober busy(window.Page().hwnd);
    const JobRun run = window.Run();
    busy.Stop();
    DeleteFilesIn(outputs);
    if (!run.Succeeded()) {
        std::fprintf(stderr, "the chatty job did not succeed\n");
        return false;
    }
    const double seconds = Milliseconds(run.workerEnded - run.okSent) / 1000;
    // The launcher's output rate is the job's captured output size over the time from OK to the
    // worker's end.
    std::printf("  chatty job: %.1f s at %.2fx real time, %zu KB of launcher output (%.0f KB/s)\n", seconds,
                options.pacedSpeed, window.Page().Job()->Output().size() / 1024,
                static_cast<double>(window.Page().Job()->Output().size()) / 1024 / seconds);
    PrintSpread("during the job, OK to the worker's end", busy.trips);
    std::printf("  unanswered within 5 s: idle %d, during the job %d; target p99 <= 50 ms\n", idle.unanswered,
                busy.unanswered);
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: job_bench STAND_IN PROGRESS_TAP INPUT WORK_FOLDER [--rounds N] [--latency-runs N] "
                         "[--speed X] [--filler BYTES_PER_SECOND] [--latency-filler BYTES_PER_SECOND] "
                         "[--only overhead|latency|responsiveness]\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5)
        return Usage();
    Options options;
    options.standIn = argv[1];
    options.tap = argv[2];
    options.input = argv[3];
    options.work = argv[4];
    // Options come in name and value pairs; the loop never reads past the last complete pair, and
    // any name it does not know prints the usage.
    for (int i = 5; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        const wchar_t* value = argv[i + 1];
        if (name == L"--rounds")
            options.rounds = std::max(1, _wtoi(value));
        else if (name == L"--latency-runs")
            options.latencyRuns = std::max(1, _wtoi(value));
        else if (name == L"--speed")
            options.pacedSpeed = std::max(0.01, _wtof(value));
        else if (name == L"--filler")
            options.fillerBytesPerSecond = std::max(0L, std::wcstol(value, nullptr, 10));
        else if (name == L"--latency-filler")
            options.latencyFillerBytesPerSecond = std::max(0L, std::wcstol(value, nullptr, 10));
        else if (name == L"--only")
            options.only = value;
        else
            return Usage();
    }
    // A trailing name with no value is rejected here, after the loop has skipped it.
    if ((argc - 5) % 2)
        return Usage();
    // An existing folder makes this fail, which is ignored.
    CreateDirectoryW(options.work.c_str(), nullptr);
    // The page's inspection would print each input's format on the console.
    av_log_set_level(AV_LOG_ERROR);
    // Jobs the benchmark does not pace run unpaced, whatever the caller's environment says.
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);

    // The benchmarks run in this order and stop at the first one that fails; only picks a single
    // one by name.
    bool ok = true;
    if (ok && WantsBenchmark(options, L"overhead"))
        ok = WholeJobAgainstLauncherAlone(options);
    if (ok && WantsBenchmark(options, L"latency"))
        ok = ProgressLatency(options);
    if (ok && WantsBenchmark(options, L"responsiveness"))
        ok = Responsiveness(options);
    return ok ? 0 : 1;
}
