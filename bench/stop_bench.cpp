// How quickly a stop takes effect, through the real window: 2 h inputs in M2TS stopped at random moments of their
// extraction, their launcher run and their measuring, by each stop request the page takes there. Timed from the
// request to the output controls (or to the state or the new job the request leads to) and to the job's end with its
// files closed. See bench/README.md.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_support.h"
#include "framework/handle.h"
#include "framework/text.h"
#include "inspection/input_kind.h"
#include "job/output_bits.h"
#include "page/gui.h"

namespace {

using namespace bench;

constexpr double kControlsTargetMs = 100;
constexpr double kEndTargetMs = 500;
constexpr wchar_t kCloseQuestionCaption[] = L"Ombrivox";
constexpr wchar_t kLauncherImage[] = L"gst-launch-1.0.exe";
// A stop moment drawn past the phase's calibrated length would often find the phase over.
constexpr double kLatestFraction = 0.95;
constexpr int kAttemptsPerSample = 4;
constexpr double kPhaseLimitMs = 15 * 60 * 1000;
constexpr double kEndLimitMs = 60 * 1000;

enum class Stop { Abort, Close, NewOk, OtherInput };

const char* StopName(Stop stop) {
    switch (stop) {
    case Stop::Abort:
        return "Abort";
    case Stop::Close:
        return "close";
    case Stop::NewOk:
        return "new OK";
    case Stop::OtherInput:
        return "another input";
    }
    return "?";
}

const char* PhaseName(JobPhase phase) {
    switch (phase) {
    case JobPhase::Extracting:
        return "extracting";
    case JobPhase::Decoding:
        return "decoding";
    case JobPhase::PatchingHeader:
        return "patching the header";
    case JobPhase::Measuring:
        break;
    }
    return "measuring";
}

// One kind of sample: which input's job is stopped in which phase, by which requests, writing into which folder.
struct Scenario {
    const char* name;
    std::wstring input;
    std::wstring otherInput;
    JobPhase phase;
    std::vector<Stop> stops;
    std::wstring folder;
    int samples = 0;
    double phaseMs = 0;
};

// What the page's worker told the page, and when, seen by wrapping the page's window procedure: each phase's
// beginning, the launcher's end, the job's end and a job started in its place. `atEnd` runs as the job's end arrives,
// before the page handles it, and the time it takes is kept apart so that it can be taken off what follows.
class PageWatch {
public:
    PageWatch(HWND page, const GUI& gui) : window(page), owner(gui) {
        active = this;
        original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageWatch::Procedure)));
    }
    ~PageWatch() {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        active = nullptr;
    }
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    void Reset() {
        phase.reset();
        std::fill(std::begin(phaseAt), std::end(phaseAt), 0);
        finishedAt = endedAt = endHandledAt = newJobAt = checkTicks = 0;
    }
    bool Began(JobPhase which) const { return phaseAt[static_cast<int>(which)] != 0; }
    LONGLONG BeganAt(JobPhase which) const { return phaseAt[static_cast<int>(which)]; }
    bool Ended() const { return endedAt != 0; }

    std::optional<JobPhase> phase;
    LONGLONG finishedAt = 0;
    LONGLONG endedAt = 0;
    LONGLONG endHandledAt = 0;
    LONGLONG newJobAt = 0;
    LONGLONG checkTicks = 0;
    std::function<void()> atEnd;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        PageWatch& self = *active;
        switch (message) {
        case WM_JOB_PHASE:
            self.phaseAt[wParam] = Counter();
            self.phase = static_cast<JobPhase>(wParam);
            break;
        case WM_JOB_FINISHED:
            self.finishedAt = Counter();
            break;
        case WM_JOB_ENDED: {
            self.endedAt = Counter();
            if (self.atEnd)
                self.atEnd();
            self.checkTicks = Counter() - self.endedAt;
            const DecodeJob* before = self.owner.Job();
            const LRESULT result = CallWindowProcW(self.original, hwnd, message, wParam, lParam);
            self.endHandledAt = Counter() - self.checkTicks;
            if (self.owner.Job() != before && self.owner.Running())
                self.newJobAt = self.endHandledAt;
            return result;
        }
        default:
            break;
        }
        return CallWindowProcW(self.original, hwnd, message, wParam, lParam);
    }

    static inline PageWatch* active = nullptr;
    HWND window;
    const GUI& owner;
    WNDPROC original = nullptr;
    LONGLONG phaseAt[4] = {};
};

// Milliseconds that some task of the machine has waited so far for a CPU and for I/O: Linux's pressure figures, which
// Wine shows under Z:\proc; -1 where there are none.
struct Stalls {
    double cpuMs = -1;
    double ioMs = -1;
};

double PressureMs(const wchar_t* path) {
    FILE* file = _wfopen(path, L"r");
    if (!file)
        return -1;
    long long total = -1;
    if (std::fscanf(file, "some avg10=%*f avg60=%*f avg300=%*f total=%lld", &total) != 1)
        total = -1;
    std::fclose(file);
    return total < 0 ? -1 : static_cast<double>(total) / 1000;
}

Stalls ReadStalls() {
    return {PressureMs(L"Z:\\proc\\pressure\\cpu"), PressureMs(L"Z:\\proc\\pressure\\io")};
}

// What the job left behind at the moment it said it had ended.
struct EndCheck {
    std::wstring fault;
    bool launcherCompleted = false;
    bool measured = false;
};

// The job's files are closed when each of them, and the input, opens with no sharing at all; the extracted copy of
// the input's audio must be gone and no launcher may run.
EndCheck CheckEnd(const DecodeJob& job, const std::wstring& folder) {
    EndCheck check;
    check.launcherCompleted = job.Succeeded();
    check.measured = job.Figures().has_value();
    if (!ProcessesNamed(kLauncherImage).empty())
        check.fault += L" a launcher still runs;";
    std::vector<std::wstring> files{job.Snapshot().settings.inputPath};
    for (const auto& name : FileNames(folder)) {
        if (name.find(L".extracted-") != std::wstring::npos)
            check.fault += L" " + name + L" is still there;";
        files.push_back(folder + L"\\" + name);
    }
    for (const auto& path : files) {
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                check.fault += L" " + path + L" is open (error " + std::to_wstring(error) + L");";
            continue;
        }
        CloseHandle(file);
    }
    return check;
}

// What a whole job on an input showed: each phase's length, the launcher's closing lines, how the input was taken.
struct WholeJob {
    std::map<JobPhase, double> lengths;
    std::wstring launcherOutput;
    InputKind kind = InputKind::Ac3;
    bool levelsCompared = false;
};

struct Sample {
    const Scenario* scenario = nullptr;
    Stop stop = Stop::Abort;
    double fraction = 0;
    double toControls = -1;   // to the output controls, the state Closing, or the new job's thread
    double toEndMessage = -1; // to WM_JOB_ENDED handled
    double toEnd = -1;        // to the job's thread ended
    double questionMs = 0;    // close: from the close request to the question box's "Yes"
    bool missed = false;      // the phase was over before the stop took effect
    bool unreached = false;   // the job ended before the phase began
    double phaseRanMs = 0;    // a phase over before the stop moment: how long it ran
    Stalls stalls;            // the machine's waits for a CPU and for I/O from the request to the end
    std::wstring fault;
};

class StopBench {
public:
    StopBench() {
        if (window.Created())
            watch.emplace(window.Page().hwnd, window.Page());
    }
    StopBench(const StopBench&) = delete;
    StopBench& operator=(const StopBench&) = delete;

    bool Created() const { return watch.has_value(); }
    GUI& Page() const { return window.Page(); }
    HWND Item(int id) const { return window.Item(id); }

    int bits = 16;

    bool Choose(const std::wstring& input, const std::wstring& output) const {
        return window.Choose(input, output, bits);
    }

    // One whole job, unstopped: it writes the outputs that measuring samples read, and gives each phase's length.
    bool RunWhole(const std::wstring& input, const std::wstring& folder, WholeJob& whole) {
        if (!Choose(input, folder + L"\\job.wavs"))
            return false;
        watch->Reset();
        MessageBoxCapture boxes;
        const LONGLONG start = Counter();
        Click(IDC_OK);
        if (!Pump([&] { return watch->Ended() && !Page().Running(); }, kPhaseLimitMs, Page().Thread()))
            return false;
        const DecodeJob& job = *Page().Job();
        if (boxes.boxes().size() != 1 || !job.Succeeded() || !job.Figures()) {
            std::fprintf(stderr, "the whole job on %s did not succeed\n", ToUtf8(input).c_str());
            return false;
        }
        const auto at = [&](JobPhase phase) { return watch->BeganAt(phase); };
        auto& lengths = whole.lengths;
        if (watch->Began(JobPhase::Extracting))
            lengths[JobPhase::Extracting] = Milliseconds(at(JobPhase::Decoding) - at(JobPhase::Extracting));
        lengths[JobPhase::Decoding] = Milliseconds(watch->finishedAt - at(JobPhase::Decoding));
        lengths[JobPhase::Measuring] = Milliseconds(watch->endedAt - at(JobPhase::Measuring));
        const size_t end = job.Output().rfind(L"Got EOS");
        whole.launcherOutput = end == std::wstring::npos ? L"" : job.Output().substr(end);
        whole.kind = Page().Inspected()->choice.decision.kind;
        whole.levelsCompared = job.Figures()->levelsCompared;
        std::printf("  %s: %s, %zu files, levels %s; %.1f s in all: extracting %.1f s, decoding %.1f s, measuring "
                    "%.1f s\n",
                    ToUtf8(input.substr(input.find_last_of(L'\\') + 1)).c_str(), InputKindName(whole.kind),
                    job.Command().channelFiles.size(),
                    job.Figures()->levelsCompared ? "compared with FFmpeg's decode of the input" : "not compared",
                    Milliseconds(Counter() - start) / 1000, lengths[JobPhase::Extracting] / 1000,
                    lengths[JobPhase::Decoding] / 1000, lengths[JobPhase::Measuring] / 1000);
        std::fflush(stdout);
        return true;
    }

    // Starts a job on the scenario's input, stops it at `fraction` of its phase's length by `stop`, and times it.
    Sample RunSample(const Scenario& scenario, Stop stop, double fraction) {
        Sample sample;
        sample.scenario = &scenario;
        sample.stop = stop;
        sample.fraction = fraction;
        if (scenario.phase != JobPhase::Measuring)
            DeleteFilesIn(scenario.folder);
        if (!Choose(scenario.input, scenario.folder + L"\\job.wavs")) {
            sample.fault = L"the input was refused";
            return sample;
        }
        watch->Reset();
        std::optional<EndCheck> check;
        watch->atEnd = [&] { check = CheckEnd(*Page().Job(), scenario.folder); };
        // A close while the launcher runs is asked about first; otherwise the only box is the launcher's result.
        LONGLONG yesAt = 0;
        MessageBoxCapture boxes(scenario.phase == JobPhase::Measuring ? IDOK : IDYES, [&](HWND box) {
            wchar_t caption[64] = {};
            GetWindowTextW(box, caption, 64);
            if (std::wstring(caption) == kCloseQuestionCaption)
                yesAt = Counter();
        });
        const int quits = quitsSeen;

        Click(IDC_OK);
        HANDLE thread = nullptr;
        if (!Page().Running() || !DuplicateHandle(GetCurrentProcess(), Page().Thread(), GetCurrentProcess(), &thread,
                                                  SYNCHRONIZE, FALSE, 0)) {
            sample.fault = L" the job did not start";
            if (!boxes.boxes().empty())
                sample.fault += L" (" + boxes.boxes()[0].caption + L": " + boxes.boxes()[0].text + L")";
            return sample;
        }
        kavrel::ScopedHandle jobThread(thread);
        const auto ended = [&] { return WaitForSingleObject(jobThread.Get(), 0) == WAIT_OBJECT_0; };

        if (!Pump([&] { return watch->Began(scenario.phase) || watch->Ended(); }, kPhaseLimitMs, thread) ||
            !watch->Began(scenario.phase)) {
            sample.unreached = true;
            sample.fault = L" the job ended before the phase began;";
            Finish(sample, thread);
            return sample;
        }
        const LONGLONG moment = watch->BeganAt(scenario.phase) + TicksOf(fraction * scenario.phaseMs);
        // The launcher's phase is over with its end, before the next phase begins.
        const auto phaseOver = [&] {
            return watch->phase != scenario.phase || watch->Ended() ||
                   (scenario.phase == JobPhase::Decoding && watch->finishedAt);
        };
        if (PumpUntil(phaseOver, moment, thread)) {
            sample.missed = true;
            const LONGLONG over = scenario.phase == JobPhase::Decoding    ? watch->finishedAt
                                  : scenario.phase == JobPhase::Measuring ? watch->endedAt
                                                                          : watch->BeganAt(JobPhase::Decoding);
            if (over)
                sample.phaseRanMs = Milliseconds(over - watch->BeganAt(scenario.phase));
            Finish(sample, thread);
            return sample;
        }

        const std::wstring nextFolder = scenario.folder + L"\\next";
        if (stop == Stop::NewOk) {
            CreateDirectoryW(nextFolder.c_str(), nullptr);
            SetWindowTextW(Item(IDC_OUTPUT_PATH), (nextFolder + L"\\job.wavs").c_str());
        }
        const Stalls before = ReadStalls();
        Request request = Post(stop, scenario);
        const LONGLONG requested = request.postedAt;
        const auto reached = [&] {
            switch (stop) {
            case Stop::Close:
                return Page().State() == PageState::Closing;
            case Stop::NewOk:
                return watch->newJobAt != 0;
            case Stop::Abort:
            case Stop::OtherInput:
                break;
            }
            return request.handled && ControlsEnabled();
        };
        const bool controls = Pump(reached, kEndLimitMs, thread, &request);
        const LONGLONG controlsAt = Counter();
        const bool end = Pump(ended, kEndLimitMs, thread);
        const LONGLONG endAt = Counter() - watch->checkTicks;
        const Stalls after = ReadStalls();
        if (before.cpuMs >= 0 && after.cpuMs >= 0)
            sample.stalls = {after.cpuMs - before.cpuMs, after.ioMs - before.ioMs};
        // The close request is the question's "Yes"; the time the box took to come up is the window's, not the stop's.
        const LONGLONG from = stop == Stop::Close && yesAt ? yesAt : requested;
        if (yesAt)
            sample.questionMs = Milliseconds(yesAt - requested);
        if (controls)
            sample.toControls = Milliseconds((stop == Stop::NewOk ? watch->newJobAt : controlsAt) - from);
        if (end) {
            sample.toEnd = Milliseconds(endAt - from);
            sample.toEndMessage = Milliseconds(watch->endHandledAt - from);
        } else {
            sample.fault += L" the job did not end;";
        }
        if (!controls)
            sample.fault += L" the request did not take effect;";
        if (check) {
            sample.fault += check->fault;
            const bool done = scenario.phase == JobPhase::Extracting ? watch->Began(JobPhase::Decoding)
                              : scenario.phase == JobPhase::Decoding ? check->launcherCompleted
                                                                     : check->measured;
            sample.missed = done;
        } else if (end) {
            sample.fault += L" no WM_JOB_ENDED;";
        }

        // What comes after the timed part: the close carried out, the new job ended.
        if (stop == Stop::Close && !Pump([&] { return quitsSeen > quits; }, 5000))
            sample.fault += L" the window did not close after the job's end;";
        if (stop == Stop::NewOk && Page().Running()) {
            Click(IDC_ABORT);
            const HANDLE next = Page().Thread();
            if (!Pump([&] { return !Page().Running(); }, kEndLimitMs, next))
                sample.fault += L" the new job did not end;";
        }
        DeleteFilesIn(nextFolder);
        RemoveDirectoryW(nextFolder.c_str());
        watch->atEnd = nullptr;
        if (Page().State() != PageState::Idle)
            sample.fault += L" the page is not idle afterwards;";
        if (!boxes.boxes().empty() && scenario.phase != JobPhase::Measuring && stop != Stop::Close)
            sample.fault += L" a box was shown: " + boxes.boxes()[0].text + L";";
        return sample;
    }

private:
    struct Request {
        HWND window = nullptr;
        UINT message = 0;
        WPARAM wParam = 0;
        LONGLONG postedAt = 0;
        bool handled = false;
    };

    // The request goes through the window thread's queue, as a click or a drop would, behind whatever waits there.
    Request Post(Stop stop, const Scenario& scenario) {
        Request request;
        request.window = Page().hwnd;
        request.message = WM_COMMAND;
        LPARAM lParam = 0;
        switch (stop) {
        case Stop::Abort:
            request.wParam = MAKEWPARAM(IDC_ABORT, BN_CLICKED);
            lParam = reinterpret_cast<LPARAM>(Item(IDC_ABORT));
            break;
        case Stop::NewOk:
            request.wParam = MAKEWPARAM(IDC_OK, BN_CLICKED);
            lParam = reinterpret_cast<LPARAM>(Item(IDC_OK));
            break;
        case Stop::Close:
            request.window = window.Main();
            request.message = WM_SYSCOMMAND;
            request.wParam = SC_CLOSE;
            break;
        case Stop::OtherInput:
            request.message = WM_DROPFILES;
            request.wParam = reinterpret_cast<WPARAM>(MakeDrop(scenario.otherInput));
            break;
        }
        request.postedAt = Counter();
        PostMessageW(request.window, request.message, request.wParam, lParam);
        return request;
    }

    void Click(int id) {
        SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }

    bool ControlsEnabled() const {
        return IsWindowEnabled(Item(IDC_OUTPUT_PATH)) && IsWindowEnabled(Item(IDC_OK)) &&
               IsWindowEnabled(Item(IDC_OUTPUT_BROWSE));
    }

    // After a sample that went wrong or missed its phase: the job is stopped and awaited, untimed.
    void Finish(Sample& sample, HANDLE thread) {
        if (Page().Running())
            Click(IDC_ABORT);
        if (!Pump([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, kEndLimitMs, thread))
            sample.fault += L" the job did not end;";
        watch->atEnd = nullptr;
    }

    // Dispatches this thread's messages, checking `done` after each, until it holds (true) or `limitMs` pass (false).
    // `thread` wakes the wait as it ends; a posted `request` is marked handled once dispatched.
    bool Pump(const std::function<bool()>& done, double limitMs, HANDLE thread = nullptr, Request* request = nullptr) {
        return PumpUntil(done, Counter() + TicksOf(limitMs), thread, request);
    }

    bool PumpUntil(const std::function<bool()>& done, LONGLONG deadline, HANDLE thread = nullptr,
                   Request* request = nullptr) {
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    ++quitsSeen;
                    continue;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
                if (request && message.hwnd == request->window && message.message == request->message &&
                    message.wParam == request->wParam)
                    request->handled = true;
                if (done())
                    return true;
            }
            if (done())
                return true;
            const LONGLONG now = Counter();
            if (now >= deadline)
                return false;
            const auto wait = static_cast<DWORD>(std::min(Milliseconds(deadline - now) + 1, 1000.0));
            MsgWaitForMultipleObjects(thread ? 1 : 0, &thread, FALSE, wait, QS_ALLINPUT);
        }
    }

    MainWindow window;
    // Declared after the window, so that it goes first.
    std::optional<PageWatch> watch;
    int quitsSeen = 0;
};

struct Options {
    std::wstring standIn;
    std::wstring replay;
    std::wstring ac3Input;
    std::wstring atmosInput;
    std::wstring work;
    int samples = 0; // each phase's own number
    unsigned seed = 0;
    bool seedGiven = false;
    int bits = 16;
    std::wstring only;
};

void PrintSample(size_t number, const Sample& sample) {
    std::printf("  %2zu %-13s at %4.1f %%: ", number, StopName(sample.stop), sample.fraction * 100);
    if (sample.missed) {
        std::printf("missed, the phase was over first\n");
    } else {
        std::printf("controls %7.1f ms, ended %7.1f ms (WM_JOB_ENDED %7.1f ms)", sample.toControls, sample.toEnd,
                    sample.toEndMessage);
        if (sample.stop == Stop::Close && sample.questionMs > 0)
            std::printf(", question up %.1f ms", sample.questionMs);
        if (sample.stalls.cpuMs >= 0)
            std::printf(", machine waited for CPU %.0f ms, I/O %.0f ms", sample.stalls.cpuMs, sample.stalls.ioMs);
        std::printf("%s\n", sample.fault.empty() ? ", files closed" : "");
    }
    if (!sample.fault.empty())
        std::printf("     FAULT:%s\n", ToUtf8(sample.fault).c_str());
    std::fflush(stdout);
}

struct Spread {
    double least = 0;
    double median = 0;
    double p99 = 0;
    double most = 0;
};

Spread SpreadOf(const std::vector<double>& values) {
    if (values.empty())
        return {};
    return {*std::min_element(values.begin(), values.end()), Median(values), Percentile(values, 99),
            *std::max_element(values.begin(), values.end())};
}

void PrintRow(const char* phase, const char* stop, const std::vector<double>& controls,
              const std::vector<double>& ends) {
    const Spread c = SpreadOf(controls);
    const Spread e = SpreadOf(ends);
    std::printf("| %s | %s | %zu | %.1f / %.1f / %.1f / %.1f | %s | %.1f / %.1f / %.1f / %.1f | %s |\n", phase, stop,
                ends.size(), c.least, c.median, c.p99, c.most, c.p99 <= kControlsTargetMs ? "met" : "**missed**",
                e.least, e.median, e.p99, e.most, e.p99 <= kEndTargetMs ? "met" : "**missed**");
}

void PrintTable(const std::vector<Scenario>& scenarios, const std::vector<Sample>& samples) {
    std::printf("\n| phase | stop | samples | to the controls (ms): min / median / p99 / max | p99 <= %.0f ms | to the "
                "end, files closed (ms): min / median / p99 / max | p99 <= %.0f ms |\n",
                kControlsTargetMs, kEndTargetMs);
    std::printf("|---|---|---:|---:|---|---:|---|\n");
    for (const Scenario& scenario : scenarios) {
        std::vector<double> allControls, allEnds;
        for (Stop stop : scenario.stops) {
            std::vector<double> controls, ends;
            for (const Sample& sample : samples) {
                if (sample.scenario != &scenario || sample.stop != stop || sample.missed || !sample.fault.empty())
                    continue;
                controls.push_back(sample.toControls);
                ends.push_back(sample.toEnd);
            }
            if (ends.empty())
                continue;
            PrintRow(scenario.name, StopName(stop), controls, ends);
            allControls.insert(allControls.end(), controls.begin(), controls.end());
            allEnds.insert(allEnds.end(), ends.begin(), ends.end());
        }
        if (!allEnds.empty())
            PrintRow(scenario.name, "all", allControls, allEnds);
    }
}

struct PlannedStop {
    Stop stop;
    double fraction;
};

// One moment in each of the scenario's equal slices of the phase, so that a few samples still cover all of it; the
// stop kinds take turns along the slices, and the slices come in random order.
std::vector<PlannedStop> Plan(const Scenario& scenario, std::mt19937& random) {
    std::uniform_real_distribution<double> within(0, 1);
    std::vector<PlannedStop> plan;
    for (int i = 0; i < scenario.samples; ++i)
        plan.push_back({scenario.stops[static_cast<size_t>(i) % scenario.stops.size()],
                        kLatestFraction * (i + within(random)) / scenario.samples});
    std::shuffle(plan.begin(), plan.end(), random);
    return plan;
}

double LoadAverage() {
    FILE* file = _wfopen(L"Z:\\proc\\loadavg", L"r");
    double load = -1;
    if (file) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// The launcher's last lines as the scripted child's script, which writes them and exits 0.
std::wstring ReplayScript(const std::wstring& output) {
    std::wstring hex = L"write:";
    for (wchar_t c : output) {
        const wchar_t digits[] = L"0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

int Usage() {
    std::fprintf(stderr, "usage: stop_bench STAND_IN SCRIPTED_CHILD AC3_M2TS ATMOS_M2TS WORK_FOLDER [--samples N] "
                         "[--seed N] [--bits 16|24|32] [--only extracting|decoding|measuring]\n");
    return 2;
}

bool ParseOptions(int argc, wchar_t** argv, Options& options) {
    if (argc < 6 || (argc - 6) % 2)
        return false;
    options.standIn = argv[1];
    options.replay = argv[2];
    options.ac3Input = argv[3];
    options.atmosInput = argv[4];
    options.work = argv[5];
    for (int i = 6; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        const wchar_t* value = argv[i + 1];
        if (name == L"--samples") {
            options.samples = std::max(1, _wtoi(value));
        } else if (name == L"--seed") {
            options.seed = static_cast<unsigned>(std::wcstoul(value, nullptr, 10));
            options.seedGiven = true;
        } else if (name == L"--bits") {
            options.bits = _wtoi(value);
        } else if (name == L"--only") {
            options.only = value;
        } else {
            return false;
        }
    }
    return IsBitsChoice(options.bits);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    if (!options.seedGiven)
        options.seed = static_cast<unsigned>(GetTickCount64() ^ GetCurrentProcessId());
    // A read cut short by a stop leaves a partial frame, which FFmpeg reports as an error.
    av_log_set_level(AV_LOG_FATAL);
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
    const std::wstring& ac3 = options.ac3Input;
    const std::wstring& atmos = options.atmosInput;
    const std::wstring decodeFolder = options.work + L"\\decode";
    const std::wstring ac3Folder = options.work + L"\\ac3";
    const std::wstring atmosFolder = options.work + L"\\atmos";
    for (const auto& folder : {options.work, decodeFolder, ac3Folder, atmosFolder})
        CreateDirectoryW(folder.c_str(), nullptr);

    // A sample waits half its phase on average, so the long phases get fewer by default.
    const std::vector<Stop> whileRunning{Stop::Abort, Stop::Close};
    const std::vector<Stop> whileMeasuring{Stop::Abort, Stop::Close, Stop::NewOk, Stop::OtherInput};
    std::vector<Scenario> scenarios{
        {"extracting, AC-3 5.1", ac3, atmos, JobPhase::Extracting, whileRunning, decodeFolder, 30},
        {"decoding, AC-3 5.1", ac3, atmos, JobPhase::Decoding, whileRunning, decodeFolder, 20},
        {"measuring, AC-3 5.1", ac3, atmos, JobPhase::Measuring, whileMeasuring, ac3Folder, 12},
        {"measuring, E-AC-3 Atmos", atmos, ac3, JobPhase::Measuring, whileMeasuring, atmosFolder, 12},
    };
    for (Scenario& scenario : scenarios)
        scenario.samples = options.samples > 0 ? options.samples : scenario.samples;
    const auto wanted = [&](const Scenario& scenario) {
        return options.only.empty() || options.only == WideFromBytes(CP_UTF8, PhaseName(scenario.phase)).value_or(L"");
    };

    std::printf("Stop latency: seed %u, %d-bit WAV files, load average %.2f\n", options.seed, options.bits,
                LoadAverage());
    std::mt19937 random(options.seed);
    bool ok = true;
    std::vector<Sample> samples;
    std::map<const Scenario*, int> missed;
    std::map<const Scenario*, int> unreached;
    const ULONGLONG started = GetTickCount64();
    {
        InstalledLauncher launcher;
        StopBench bench;
        bench.bits = options.bits;
        if (!bench.Created() || !launcher.Install(options.standIn)) {
            std::fprintf(stderr, "no window, or the stand-in could not be installed (%lu)\n", GetLastError());
            return 1;
        }
        std::printf("Whole jobs with the stand-in, unpaced: the outputs that measuring reads, and each phase's "
                    "length\n");
        WholeJob ac3Job, atmosJob;
        const bool atmosWanted = wanted(scenarios[3]);
        if (!bench.RunWhole(options.ac3Input, ac3Folder, ac3Job) ||
            (atmosWanted && !bench.RunWhole(options.atmosInput, atmosFolder, atmosJob)))
            return 1;
        // Measuring decodes a channel-based input written in its own layout, and only demuxes an Atmos one.
        if (ac3Job.kind != InputKind::Ac3 || !ac3Job.levelsCompared ||
            (atmosWanted && atmosJob.kind != InputKind::Eac3Atmos)) {
            std::fprintf(stderr, "the inputs were not taken as AC-3 measured against its decode and as Atmos\n");
            return 1;
        }
        scenarios[0].phaseMs = ac3Job.lengths[JobPhase::Extracting];
        scenarios[1].phaseMs = ac3Job.lengths[JobPhase::Decoding];
        scenarios[2].phaseMs = ac3Job.lengths[JobPhase::Measuring];
        scenarios[3].phaseMs = atmosJob.lengths[JobPhase::Measuring];

        std::uniform_real_distribution<double> moment(0, kLatestFraction);
        for (Scenario& scenario : scenarios) {
            if (!wanted(scenario))
                continue;
            // Measuring follows a launcher run that replays the stand-in's last lines and leaves the whole job's
            // outputs as they are.
            std::optional<ScopedVariable> script;
            if (scenario.phase == JobPhase::Measuring) {
                script.emplace(
                    L"OMBRIVOX_FAKE_LAUNCHER",
                    ReplayScript(&scenario == &scenarios[2] ? ac3Job.launcherOutput : atmosJob.launcherOutput));
                if (!launcher.Install(options.replay)) {
                    std::fprintf(stderr, "cannot install the scripted child (%lu)\n", GetLastError());
                    return 1;
                }
            }
            const std::vector<PlannedStop> plan = Plan(scenario, random);
            std::printf("\n%s: %d stops at random moments of the phase (%.1f s long in the whole job)\n", scenario.name,
                        scenario.samples, scenario.phaseMs / 1000);
            std::fflush(stdout);
            for (size_t i = 0; i < plan.size(); ++i) {
                Sample sample;
                for (int attempt = 0; attempt < kAttemptsPerSample; ++attempt) {
                    // The phase ran shorter than in the whole job: a moment drawn afresh, anywhere in it.
                    sample = bench.RunSample(scenario, plan[i].stop, attempt == 0 ? plan[i].fraction : moment(random));
                    PrintSample(i + 1, sample);
                    // Wine under load has failed to start the launcher now and then (error 1359).
                    if (sample.unreached) {
                        ++unreached[&scenario];
                        continue;
                    }
                    if (!sample.missed || !sample.fault.empty())
                        break;
                    ++missed[&scenario];
                    if (sample.phaseRanMs > 0)
                        scenario.phaseMs = sample.phaseRanMs;
                }
                ok = ok && sample.fault.empty();
                samples.push_back(sample);
            }
            if (scenario.phase != JobPhase::Measuring)
                DeleteFilesIn(scenario.folder);
        }
    }
    for (const auto& folder : {decodeFolder, ac3Folder, atmosFolder}) {
        DeleteFilesIn(folder);
        RemoveDirectoryW(folder.c_str());
    }

    PrintTable(scenarios, samples);
    std::printf("\n");
    for (const auto& [scenario, count] : missed)
        std::printf("%s: %d stops drawn again, the phase being over before their moment\n", scenario->name, count);
    for (const auto& [scenario, count] : unreached)
        std::printf("%s: %d jobs started again, having ended before the phase began\n", scenario->name, count);
    std::printf("seed %u, %.1f min, load average now %.2f; p99 is the nearest rank, so the largest of up to 100 "
                "samples\n",
                options.seed, static_cast<double>(GetTickCount64() - started) / 60000, LoadAverage());
    return ok ? 0 : 1;
}
