// Runs every input of a corpus made by tests/hostile/make-corpus through inspection in the real window, in worker
// processes watched from here, so that a crash or a hang is counted against its input instead of ending the run.
//   hostile_inspection CORPUS [--timeout SECONDS] [--list]
// Prints a count of the outcomes; exits non-zero when an input crashed, hung, left the page inconsistent or did
// not end as its manifest line expects.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/handle.h"
#include "framework/text.h"
#include "inspection/input_rules.h"
#include "support/drop_files.h"
#include "support/file_dialog_capture.h"
#include "support/message_box_capture.h"
#include "support/page_fixture.h"

namespace {

// One manifest line: the input's path made absolute under the corpus, then category, seed and the
// expectation that Verdict checks.
struct Entry {
    std::wstring file;
    std::string category;
    std::string seed;
    std::string expect;
};

// Gives an empty string when the file cannot be opened; the share modes allow reading while the
// worker still holds the results file open for appending.
std::string ReadFileBytes(const std::wstring& path) {
    const kavrel::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    if (!file)
        return bytes;
    char buffer[65536];
    DWORD read = 0;
    // Stops on a read failure or at end of file, when read comes back 0.
    while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

// getline yields no empty part after a trailing separator but keeps empty middle ones: "a,,b"
// gives {"a", "", "b"} and "a\n" gives {"a"}.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// Lines without exactly four tab-separated fields, blank ones included, are skipped; a name that
// is not valid UTF-8 turns into the corpus folder followed by a backslash.
std::vector<Entry> ReadManifest(const std::wstring& corpus) {
    std::vector<Entry> entries;
    for (const std::string& line : Split(ReadFileBytes(corpus + L"\\manifest.tsv"), '\n')) {
        const auto fields = Split(line, '\t');
        if (fields.size() != 4)
            continue;
        entries.push_back(
            {corpus + L"\\" + WideFromBytes(CP_UTF8, fields[0]).value_or(L""), fields[1], fields[2], fields[3]});
    }
    return entries;
}

// These names are written as an accepted input's detail and are matched against expectations such
// as "accept:Ac3".
const char* KindName(InputKind kind) {
    switch (kind) {
    case InputKind::Ac3:
        return "Ac3";
    case InputKind::TrueHd:
        return "TrueHd";
    case InputKind::TrueHdAtmos:
        return "TrueHdAtmos";
    case InputKind::Eac3Atmos:
        return "Eac3Atmos";
    }
    return "?";
}

// Box texts that count as a refusal; any other text makes the outcome inconsistent.
const wchar_t* const kRefusals[] = {
    L"Cannot open input file!",
    L"Cannot find stream information!",
    L"Cannot find any audio stream!",
    L"Failed to find decoder for stream!",
    L"Failed to open decoder for stream!",
    kUnsupportedLayoutText,
    kTrueHdAtmosCoreText,
    kTrueHdCoreText,
    kUnsupportedFormatText,
};

// The worker side: one real main window, each input chosen in it in turn.
class Worker {
public:
    // CREATE_ALWAYS empties any earlier results file, FILE_APPEND_DATA puts each write at the end,
    // and FILE_SHARE_READ lets the watcher read it at the same time.
    explicit Worker(const std::wstring& resultsPath)
        : results(CreateFileW(resultsPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, 0, nullptr)) {}

    // Fails when the results file could not be made, when the main dialog cannot be created, or
    // when mainPage is still unset after creation.
    bool Open() {
        if (!results)
            return false;
        main = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
        if (!main || !mainPage)
            return false;
        ShowWindow(main, SW_SHOW);
        PumpMessages();
        return true;
    }

    // One line per event, written through at once: the watcher reads it while this process may still die.
    void Write(const std::string& line) const {
        const std::string text = line + "\n";
        DWORD written = 0;
        WriteFile(results.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    // Inputs at which this worker fails on purpose (OMBRIVOX_HOSTILE_FAULTS=crash:N,hang:M), so that a run can show
    // that the watcher counts crashes and hangs and goes on with the inputs after them.
    void PlanFaults(const std::string& plan) {
        for (const std::string& item : Split(plan, ',')) {
            const auto parts = Split(item, ':');
            if (parts.size() == 2 && parts[0] == "crash")
                crashAt = std::stoul(parts[1]);
            if (parts.size() == 2 && parts[0] == "hang")
                hangAt = std::stoul(parts[1]);
        }
    }

    void Inspect(std::size_t index, const Entry& entry) {
        // Written before anything else, so that if the process dies, the watcher knows which input
        // was current.
        Write("begin\t" + std::to_string(index));
        // Planned faults come after the begin line, so the watcher charges them to this input.
        if (index == crashAt)
            RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        if (index == hangAt)
            Sleep(INFINITE);
        GUI& page = *mainPage;
        // Taken before inspecting, so a refusal can be shown to have left the channel list
        // unchanged.
        const std::vector<std::wstring> offerBefore = ComboTexts(Item(IDC_CHANNELS));
        MessageBoxCapture boxes;
        // Both ways in: the file dialog keeps the list's rows on a refusal, a drop empties the list first. A folder
        // typed into the file dialog opens that folder, so folders are dropped.
        const DWORD attributes = GetFileAttributesW(entry.file.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        // Even indices go through the Browse button with the capture supplying the path; odd
        // indices and folders are dropped onto the page.
        if (index % 2 == 0 && !folder) {
            FileDialogCapture dialogs({entry.file});
            SendMessageW(Item(IDC_INPUT_BROWSE), BM_CLICK, 0, 0);
        } else {
            SendMessageW(page.hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(entry.file)), 0);
        }
        PumpMessages();

        std::string outcome;
        // No box means accepted, provided the page passes the offer check; exactly one refusal box
        // means refused, provided the page's offer stayed as it was; anything else is inconsistent
        // and lists every box.
        if (boxes.boxes().empty()) {
            const std::string fault = AcceptedOfferFault();
            outcome = fault.empty() ? std::string("accepted\t") + KindName(page.Inspected()->choice.decision.kind)
                                    : "inconsistent\t" + fault;
        } else if (boxes.boxes().size() == 1 && IsRefusal(boxes.boxes()[0])) {
            const std::string text = ToUtf8(boxes.boxes()[0].text);
            if (page.InputAccepted() || ComboTexts(Item(IDC_CHANNELS)) != offerBefore)
                outcome = "inconsistent\trefused with \"" + text + "\" but the page's offer changed";
            else
                outcome = "refused\t" + text;
        } else {
            outcome = "inconsistent\tboxes:";
            for (const auto& box : boxes.boxes())
                outcome += " [" + ToUtf8(box.caption) + ": " + ToUtf8(box.text) + "]";
        }
        // The watcher needs all four tab-separated fields here: done, the index, the status and
        // the detail.
        Write("done\t" + std::to_string(index) + "\t" + outcome);
    }

private:
    HWND Item(int id) const { return GetDlgItem(mainPage->hwnd, id); }

    static bool IsRefusal(const MessageBoxCapture::Box& box) {
        if (box.caption != L"ERROR" && box.caption != L"ERROR!")
            return false;
        for (const wchar_t* text : kRefusals) {
            if (box.text == text)
                return true;
        }
        return false;
    }

    // What is wrong with the page after it accepted an input: the offer must be the kind's table up to the
    // selection, the rows the selected layout's channels, ticked and empty, and OK ready.
    std::string AcceptedOfferFault() const {
        const GUI& page = *mainPage;
        if (!page.InputAccepted())
            return "no box, yet the input is not marked accepted";
        const InputKind kind = page.Inspected()->choice.decision.kind;
        const std::wstring& presentation = page.Inspected()->choice.truehdPresentation;
        const bool atmos = kind == InputKind::TrueHdAtmos || kind == InputKind::Eac3Atmos;
        const LayoutTable& table = atmos                       ? page.atmosLayouts
                                   : kind == InputKind::TrueHd ? page.truehdLayouts
                                                               : page.ac3Layouts;
        const std::vector<std::wstring> offered = ComboTexts(Item(IDC_CHANNELS));
        const int selected = page.SelectedLayoutIndex();
        if (selected < 0 || static_cast<std::size_t>(selected) >= table.size())
            return "no layout selected";
        const LayoutEntry& layout = table[static_cast<std::size_t>(selected)];
        if (atmos && (offered.size() != table.size() || selected != 7))
            return "an Atmos input is not offered the whole table with 7.1.4";
        if (!atmos && (offered.size() != static_cast<std::size_t>(selected) + 1 ||
                       std::to_wstring(layout.names.size()) != presentation))
            return "the selected layout is not the last offered one with the input's " + ToUtf8(presentation) +
                   " channels";
        for (std::size_t i = 0; i < offered.size(); ++i) {
            if (offered[i] != WideFromBytes(CP_UTF8, LayoutItemText(table[i])).value_or(L""))
                return "offer " + std::to_string(i) + " is \"" + ToUtf8(offered[i]) + "\", not the table's";
        }
        const std::vector<ListRow> rows = Rows(page.progressList);
        if (rows.size() != layout.names.size())
            return std::to_string(rows.size()) + " rows for the " + std::to_string(layout.names.size()) +
                   " channels of " + layout.label;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each row must carry the layout's channel name in order, state image 2 and progress
            // 0.
            if (ToUtf8(rows[i].name) != layout.names[i] || rows[i].stateImage != 2 || rows[i].progress != 0)
                return "row " + std::to_string(i) + " is not the ticked, empty " + layout.names[i];
        }
        if (!IsWindowEnabled(Item(IDC_OK)))
            return "OK is disabled";
        return {};
    }

    kavrel::ScopedHandle results;
    HWND main = nullptr;
    // The largest size_t, so that no fault is planned unless PlanFaults sets one.
    std::size_t crashAt = static_cast<std::size_t>(-1);
    std::size_t hangAt = static_cast<std::size_t>(-1);
};

// Set only while inputs are being inspected, so the fault handlers write a line only then.
Worker* activeWorker = nullptr;

// A fault ends the worker at once with its code: Wine would otherwise start its debugger and sit there.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
    // Writes a fault line with the exception code, then ends the process using that code as its
    // exit code.
    const DWORD code = fault->ExceptionRecord->ExceptionCode;
    if (activeWorker) {
        char text[32];
        std::snprintf(text, sizeof text, "fault\t0x%08lx", static_cast<unsigned long>(code));
        activeWorker->Write(text);
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

void EndOnAbort(int) {
    if (activeWorker)
        activeWorker->Write("fault\tabort");
    // An abort writes "fault\tabort" and ends the process with exit code 3.
    TerminateProcess(GetCurrentProcess(), 3);
}

int RunWorker(const std::wstring& corpus, std::size_t first, const std::wstring& resultsPath) {
    // Turns off the system's error boxes, so that a failure ends the worker instead of waiting on
    // a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    std::signal(SIGABRT, EndOnAbort);
    const std::vector<Entry> entries = ReadManifest(corpus);
    Worker worker(resultsPath);
    // Returns before writing any line, which the watcher reports as a worker that ended before its
    // first input.
    if (!worker.Open())
        return 2;
    if (const char* faults = std::getenv("OMBRIVOX_HOSTILE_FAULTS"))
        worker.PlanFaults(faults);
    activeWorker = &worker;
    // Starts at first, skipping the inputs that earlier workers have already covered.
    for (std::size_t i = first; i < entries.size(); ++i)
        worker.Inspect(i, entries[i]);
    activeWorker = nullptr;
    return 0;
}

// The watcher side.
struct Outcome {
    std::string status;  // accepted, refused, inconsistent, crashed, hung
    std::string detail;  // the kind, the box text, what was wrong, the exit code
    std::string verdict; // empty when the outcome meets the manifest's expectation
};

// Crashes, hangs and inconsistent pages fail whatever the expectation. "accept:K" needs acceptance
// as kind K, "refuse" needs anything but acceptance, "refuse:T" needs refusal text T, and
// "kinds:A,B" passes any refusal or an acceptance as one of the listed kinds; with
// "kinds:Ac3,TrueHd", an acceptance as Eac3Atmos fails.
std::string Verdict(const Entry& entry, const Outcome& outcome) {
    if (outcome.status == "crashed" || outcome.status == "hung" || outcome.status == "inconsistent")
        return outcome.status;
    const std::string& expect = entry.expect;
    const bool accepted = outcome.status == "accepted";
    if (expect == "any")
        return {};
    if (expect.rfind("accept:", 0) == 0)
        return accepted && outcome.detail == expect.substr(7) ? "" : "expected " + expect;
    if (expect == "refuse")
        return accepted ? "expected a refusal" : "";
    if (expect.rfind("refuse:", 0) == 0)
        return !accepted && outcome.detail == expect.substr(7) ? "" : "expected " + expect;
    if (expect.rfind("kinds:", 0) == 0) {
        if (!accepted)
            return {};
        for (const std::string& kind : Split(expect.substr(6), ',')) {
            if (outcome.detail == kind)
                return {};
        }
        return "expected " + expect;
    }
    return "unknown expectation " + expect;
}

class Watcher {
public:
    // The results file is named after this process's id under the temp folder, and the worker log
    // sits beside the corpus.
    Watcher(std::wstring corpusFolder, DWORD timeout) : corpus(std::move(corpusFolder)), timeoutMs(timeout) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        resultsPath = std::wstring(temp) + L"ombrivox-hostile-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        logPath = corpus + L"\\worker.log";
    }

    // Fills `outcomes` for every entry, starting a new worker after each crash or hang.
    bool Run(const std::vector<Entry>& entries, std::vector<std::optional<Outcome>>& outcomes) {
        std::size_t next = 0;
        while (next < entries.size()) {
            const std::optional<std::size_t> resume = RunWorkerFrom(next, outcomes);
            if (!resume)
                return false;
            next = *resume;
        }
        DeleteFileW(resultsPath.c_str());
        return true;
    }

private:
    // Runs one worker from `first`; returns where the next one starts, or nothing when no worker could start.
    std::optional<std::size_t> RunWorkerFrom(std::size_t first, std::vector<std::optional<Outcome>>& outcomes) {
        // Removed before each worker, so that counting lines starts from zero for the new worker.
        DeleteFileW(resultsPath.c_str());
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // Runs this same executable in worker mode with the corpus, the first index and the
        // results path, which is the five-argument form that wmain checks for.
        std::wstring command = L"\"" + std::wstring(self) + L"\" --worker \"" + corpus + L"\" " +
                               std::to_wstring(first) + L" \"" + resultsPath + L"\"";
        // Inheritable, and CreateProcessW is given TRUE for handle inheritance, so the child can
        // use the log as its standard output and standard error.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // FFmpeg's dump of every input goes to a log beside the corpus, not into the test's output.
        const kavrel::ScopedHandle log(CreateFileW(
            logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS, 0, nullptr));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = log.Get();
        startup.hStdError = log.Get();
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            std::fprintf(stderr, "cannot start a worker: error %lu\n", GetLastError());
            return std::nullopt;
        }
        // The thread handle is closed at once; only the process is waited on.
        const kavrel::ScopedHandle process(info.hProcess);
        CloseHandle(info.hThread);

        // The input the worker has begun and not finished, kIdle between inputs.
        constexpr std::size_t kIdle = static_cast<std::size_t>(-1);
        std::size_t current = kIdle;
        std::size_t next = first;
        // Reset at each begin line, so the timeout measures the time spent on one input; before
        // the first begin it measures start-up.
        ULONGLONG since = GetTickCount64();
        std::size_t linesSeen = 0;
        std::string fault;
        for (;;) {
            // Polls every 50 ms; whether the process had ended is taken before reading, so lines
            // written just before the exit are still read in this pass.
            const bool ended = WaitForSingleObject(process.Get(), 50) == WAIT_OBJECT_0;
            // Only whole lines: the worker may be halfway through writing the last one.
            std::string written = ReadFileBytes(resultsPath);
            // Keeps everything up to the last newline: "begin\t3\ndone\t3\tacc" is cut to
            // "begin\t3\n".
            written.resize(written.rfind('\n') == std::string::npos ? 0 : written.rfind('\n') + 1);
            const std::vector<std::string> lines = Split(written, '\n');
            // Each pass reads the whole file again, and linesSeen skips the lines already handled.
            for (; linesSeen < lines.size(); ++linesSeen) {
                const auto fields = Split(lines[linesSeen], '\t');
                if (fields.size() >= 2 && fields[0] == "begin") {
                    current = std::stoul(fields[1]);
                    next = current + 1;
                    since = GetTickCount64();
                } else if (fields.size() >= 4 && fields[0] == "done") {
                    outcomes[std::stoul(fields[1])] = Outcome{fields[2], fields[3], {}};
                    current = kIdle;
                } else if (fields.size() >= 2 && fields[0] == "fault") {
                    fault = fields[1];
                }
            }
            if (ended) {
                DWORD code = 0;
                GetExitCodeProcess(process.Get(), &code);
                // An exit in the middle of an input marks that input crashed, with the fault line
                // if one was written, or else the exit code; the next worker starts after it.
                if (current != kIdle) {
                    char text[64];
                    std::snprintf(text, sizeof text, "exit code 0x%08lx", static_cast<unsigned long>(code));
                    outcomes[current] = Outcome{"crashed", fault.empty() ? text : fault, {}};
                    return current + 1;
                }
                // No lines at all means the worker never began an input.
                if (linesSeen == 0) {
                    std::fprintf(stderr, "the worker ended (code %lu) before its first input\n", code);
                    return std::nullopt;
                }
                // Ended between two inputs: the next worker goes on where this one stopped.
                return next;
            }
            // A worker that shows no window at all within the same time is no hang of an input.
            if (GetTickCount64() - since > timeoutMs) {
                // The hung worker is killed and given up to 10 s to end; a timeout of 30000 ms is
                // reported as "more than 30 s".
                TerminateProcess(process.Get(), 1);
                WaitForSingleObject(process.Get(), 10000);
                if (current == kIdle) {
                    std::fprintf(stderr, "the worker did not come up within %lu ms\n", timeoutMs);
                    return std::nullopt;
                }
                outcomes[current] = Outcome{"hung", "more than " + std::to_string(timeoutMs / 1000) + " s", {}};
                return current + 1;
            }
        }
    }

    std::wstring corpus;
    DWORD timeoutMs;
    std::wstring resultsPath;
    std::wstring logPath;
};

// Reads the manifest, clears the old worker log and runs the watcher. It then counts statuses,
// accepted kinds and refusal texts, and writes one row per input to outcomes.tsv. It prints the
// failures, or every input with --list, and returns 1 if any input failed.
int RunWatcher(const std::wstring& corpus, DWORD timeoutMs, bool list) {
    const std::vector<Entry> entries = ReadManifest(corpus);
    if (entries.empty()) {
        std::fprintf(stderr, "no inputs in %s\\manifest.tsv\n", ToUtf8(corpus).c_str());
        return 2;
    }
    DeleteFileW((corpus + L"\\worker.log").c_str());
    std::vector<std::optional<Outcome>> outcomes(entries.size());
    const ULONGLONG start = GetTickCount64();
    if (!Watcher(corpus, timeoutMs).Run(entries, outcomes))
        return 2;

    std::map<std::string, int> counts;
    std::map<std::string, int> refusals;
    std::map<std::string, int> kinds;
    int failures = 0;
    std::string table;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An input that no worker reported on is lost and counts as a failure.
        Outcome outcome = outcomes[i].value_or(Outcome{"lost", "the worker never reported it", {}});
        outcome.verdict = outcome.status == "lost" ? "lost" : Verdict(entries[i], outcome);
        ++counts[outcome.status];
        if (outcome.status == "refused")
            ++refusals[outcome.detail];
        if (outcome.status == "accepted")
            ++kinds[outcome.detail];
        // Dropping corpus.size() + 1 characters removes the corpus folder and its backslash,
        // leaving the name from the manifest.
        table += ToUtf8(entries[i].file.substr(corpus.size() + 1)) + "\t" + outcome.status + "\t" + outcome.detail +
                 "\t" + (outcome.verdict.empty() ? "ok" : outcome.verdict) + "\n";
        // Without --list only the inputs that failed are printed.
        if (outcome.verdict.empty() && !list)
            continue;
        if (!outcome.verdict.empty())
            ++failures;
        std::printf("%-48s %-12s %s%s%s\n", ToUtf8(entries[i].file.substr(corpus.size() + 1)).c_str(),
                    outcome.status.c_str(), outcome.detail.c_str(), outcome.verdict.empty() ? "" : "  <- ",
                    outcome.verdict.c_str());
    }
    const kavrel::ScopedHandle file(
        CreateFileW((corpus + L"\\outcomes.tsv").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.Get(), table.data(), static_cast<DWORD>(table.size()), &written, nullptr);

    std::printf("\n%zu inputs in %.1f s\n", entries.size(), static_cast<double>(GetTickCount64() - start) / 1000);
    std::printf("accepted      %4d\n", counts["accepted"]);
    for (const auto& [kind, count] : kinds)
        std::printf("  as %-26s %4d\n", kind.c_str(), count);
    std::printf("refused       %4d\n", counts["refused"]);
    for (const auto& [text, count] : refusals)
        std::printf("  %-44s %4d\n", ("\"" + text + "\"").c_str(), count);
    // These statuses are printed even at zero, since counts[] inserts a zero for a missing key.
    for (const char* status : {"crashed", "hung", "inconsistent", "lost"})
        std::printf("%-13s %4d\n", status, counts[status]);
    std::printf("not as expected (failures) %d\n", failures);
    return failures == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Worker mode is recognised only with exactly five arguments, as the watcher builds them.
    if (argc == 5 && std::wstring(argv[1]) == L"--worker")
        return RunWorker(argv[2], std::wcstoul(argv[3], nullptr, 10), argv[4]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostile_inspection CORPUS [--timeout SECONDS] [--list]\n");
        return 2;
    }
    DWORD timeoutMs = 30000;
    bool list = false;
    for (int i = 2; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--timeout" && i + 1 < argc)
            timeoutMs = static_cast<DWORD>(std::wcstoul(argv[++i], nullptr, 10) * 1000);
        else if (std::wstring(argv[i]) == L"--list")
            list = true;
    }
    // Forward slashes would reach the file dialog as typed.
    std::wstring corpus = argv[1];
    std::replace(corpus.begin(), corpus.end(), L'/', L'\\');
    return RunWatcher(corpus, timeoutMs, list);
}
