// Starts programs again and again, and measures the time until each one's window is shown and idle, and its memory
// then. Usage: startup_bench RUNS PROGRAM [PROGRAM...]; prints medians per
// program and ratios to the first. The programs take turns, so a busy machine slows each of them alike.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
    double milliseconds;
    double privateMegabytes;
    double workingSetMegabytes;
};

struct Search {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindShown(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && !GetParent(window)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

bool RunOnce(const std::wstring& program, Sample& sample) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, start, shown;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    // Idle means the first dialog is up and its message loop waits for input.
    WaitForInputIdle(process.hProcess, 30000);
    Search search{process.dwProcessId, nullptr};
    for (int i = 0; i < 30000 && !search.window; ++i) {
        EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
        if (!search.window)
            Sleep(1);
    }
    QueryPerformanceCounter(&shown);
    Sleep(200);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    sample.milliseconds = 1000.0 * static_cast<double>(shown.QuadPart - start.QuadPart) / frequency.QuadPart;
    sample.privateMegabytes = counters.PrivateUsage / (1024.0 * 1024.0);
    sample.workingSetMegabytes = counters.WorkingSetSize / (1024.0 * 1024.0);

    if (search.window)
        PostMessageW(search.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return search.window != nullptr;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench RUNS PROGRAM [PROGRAM...]\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    // A window of this process keeps Wine's desktop process running between the runs; otherwise every run would
    // also time that process starting, which a Windows desktop never does.
    const HWND keeper =
        CreateWindowExW(0, L"STATIC", L"startup bench", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const int programs = argc - 2;
    std::vector<std::vector<Sample>> samples(programs);
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < programs; ++p) {
            Sample sample{};
            if (!RunOnce(argv[p + 2], sample)) {
                std::fprintf(stderr, "%ls: no window\n", argv[p + 2]);
                return 1;
            }
            samples[p].push_back(sample);
        }
    }
    const auto median = [](const std::vector<Sample>& of, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& sample : of)
            values.push_back(sample.*field);
        return Median(values);
    };
    const std::vector<Sample>& base = samples[0];
    for (int p = 0; p < programs; ++p) {
        const double time = median(samples[p], &Sample::milliseconds);
        const double mem = median(samples[p], &Sample::privateMegabytes);
        const double set = median(samples[p], &Sample::workingSetMegabytes);
        const double baseTime = median(base, &Sample::milliseconds);
        // Wine reports no private usage; its working set is the process's resident memory.
        std::printf("%ls\n  start-up %8.1f ms (x%.2f)  private %7.2f MB (%+.2f MB)  working set %7.2f MB (%+.2f MB)\n",
                    argv[p + 2], time, time / baseTime, mem, mem - median(base, &Sample::privateMegabytes), set,
                    set - median(base, &Sample::workingSetMegabytes));
    }
    DestroyWindow(keeper);
    return 0;
}
