// Starts a program again and again, and measures the time until its window is shown and idle, and its private
// memory then. Usage: startup_bench RUNS PROGRAM [PROGRAM...]; prints medians per program and ratios to the first.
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
    double baseTime = 0;
    double baseMemory = 0;
    double baseWorkingSet = 0;
    for (int p = 2; p < argc; ++p) {
        std::vector<double> times, memory, workingSet;
        for (int i = 0; i < runs; ++i) {
            Sample sample{};
            if (!RunOnce(argv[p], sample)) {
                std::fprintf(stderr, "%ls: no window\n", argv[p]);
                return 1;
            }
            times.push_back(sample.milliseconds);
            memory.push_back(sample.privateMegabytes);
            workingSet.push_back(sample.workingSetMegabytes);
        }
        const double time = Median(times);
        const double mem = Median(memory);
        const double set = Median(workingSet);
        if (p == 2) {
            baseTime = time;
            baseMemory = mem;
            baseWorkingSet = set;
        }
        // Wine reports no private usage; its working set is the process's resident memory.
        std::printf("%ls\n  start-up %8.1f ms (x%.2f)  private %7.2f MB (%+.2f MB)  working set %7.2f MB (%+.2f MB)\n",
                    argv[p], time, time / baseTime, mem, mem - baseMemory, set, set - baseWorkingSet);
    }
    return 0;
}
