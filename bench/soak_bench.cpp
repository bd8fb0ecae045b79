// Many short jobs in a row through the real window in one process: handles, GDI and USER objects and memory before
// the first job, after the warm-up and at the end, and a failure when the second part grew them. See bench/README.md.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "app/main_window.h"
#include "bench_support.h"
#include "framework/text.h"
#include "page/gui.h"
#include "resources/resource.h"
#include "support/drop_files.h"
#include "support/message_box_capture.h"

namespace {

using namespace bench;

constexpr wchar_t kSuccessCaption[] = L"Success\uFF01";

// Growth from the warm-up's end to the last job that still counts as none: a few objects a cache may add once, and
// the allocator's slack.
constexpr long kHandleSlack = 16;
constexpr long kGdiSlack = 8;
constexpr long kUserSlack = 4;
constexpr long kMemorySlackKb = 8 * 1024;

// Handle values this process has open. GetProcessHandleCount answers 0 under Wine, so every handle value up to the
// table's end is asked about: Wine hands out the lowest free slot, 4 apart.
long ProbeHandles() {
    long count = 0;
    long emptyRun = 0;
    for (uintptr_t value = 4; emptyRun < 4096; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            emptyRun = 0;
        } else {
            ++emptyRun;
        }
    }
    return count;
}

// Live GDI objects from the process's GDI handle table (the PEB's GdiSharedHandleTable, 24-byte entries on x64:
// object, owner, the handle's upper word, type). GetGuiResources is a stub under Wine. -1 when the table does not
// look like that: a fresh brush must show up in it at its handle's index with its handle's upper word.
struct GdiEntry {
    uint64_t object;
    uint32_t owner;
    uint16_t unique;
    uint8_t type;
    uint8_t flags;
    uint64_t user;
};
static_assert(sizeof(GdiEntry) == 24, "the x64 GDI handle table entry");

const GdiEntry* GdiTable() {
#ifdef _WIN64
    // The PEB's address is at gs:0x60; the compiler's own intrinsic for it trips its array-bounds warning.
    const uint8_t* peb = nullptr;
    asm("movq %%gs:0x60, %0" : "=r"(peb));
    return *reinterpret_cast<const GdiEntry* const*>(peb + 0xF8);
#else
    return nullptr;
#endif
}

long CountGdiEntries(const GdiEntry* table) {
    long count = 0;
    for (size_t i = 0; i < 16384; ++i)
        count += table[i].type != 0;
    return count;
}

long ProbeGdiObjects() {
    const GdiEntry* table = GdiTable();
    if (!table)
        return -1;
    const long before = CountGdiEntries(table);
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    const auto value = reinterpret_cast<uintptr_t>(brush);
    const GdiEntry& entry = table[value & 0xFFFF];
    const bool matches =
        entry.type != 0 && entry.unique == ((value >> 16) & 0xFFFF) && CountGdiEntries(table) == before + 1;
    DeleteObject(brush);
    return matches ? before : -1;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    ++*reinterpret_cast<long*>(count);
    EnumChildWindows(window, CountWindow, count);
    return TRUE;
}

// Windows of this process, children included: the USER objects that a page leaking boxes or controls would grow.
long CountWindows() {
    long count = 0;
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// One line of the Linux side's /proc/self/status (Wine maps / to Z:), in kB; -1 off Wine.
long ProcStatusKb(const char* field) {
    FILE* file = _wfopen(L"Z:\\proc\\self\\status", L"r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

// File descriptors of the Linux process under this Wine process.
long UnixDescriptors() {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(L"Z:\\proc\\self\\fd\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    long count = 0;
    do
        count += found.cFileName[0] != L'.';
    while (FindNextFileW(search, &found));
    FindClose(search);
    return count - 1; // the search's own
}

struct Sample {
    long jobs = 0;
    long handles = 0;
    long gdi = 0;
    long gdiReported = 0;
    long userReported = 0;
    long windows = 0;
    long workingSetKb = 0;
    long privateKb = 0;
    long vmRssKb = 0;
    long vmDataKb = 0;
    long unixFds = 0;
};

Sample Measure(long jobs) {
    Sample sample;
    sample.jobs = jobs;
    sample.handles = ProbeHandles();
    sample.gdi = ProbeGdiObjects();
    sample.gdiReported = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    sample.userReported = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    sample.windows = CountWindows();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
    sample.workingSetKb = static_cast<long>(memory.WorkingSetSize / 1024);
    sample.privateKb = static_cast<long>(memory.PrivateUsage / 1024);
    sample.vmRssKb = ProcStatusKb("VmRSS");
    sample.vmDataKb = ProcStatusKb("VmData");
    sample.unixFds = UnixDescriptors();
    return sample;
}

void Print(const char* when, const Sample& s) {
    std::printf("%-18s jobs %5ld  handles %4ld  GDI %4ld (reported %ld)  USER %ld (windows %ld)  working set %7ld KB  "
                "private %ld KB  VmRSS %7ld KB  VmData %7ld KB  unix fds %ld\n",
                when, s.jobs, s.handles, s.gdi, s.gdiReported, s.userReported, s.windows, s.workingSetKb, s.privateKb,
                s.vmRssKb, s.vmDataKb, s.unixFds);
    std::fflush(stdout);
}

bool WithinSlack(const char* what, long warm, long end, long slack) {
    if (warm < 0 || end < 0) {
        std::printf("  %s: not measurable here\n", what);
        return true;
    }
    const bool within = end - warm <= slack;
    std::printf("  %s: %+ld (slack %ld) %s\n", what, end - warm, slack, within ? "ok" : "GREW");
    return within;
}

// Presses OK and pumps until the worker has ended; true when the job's only box was its success.
bool RunJob(GUI& page) {
    MessageBoxCapture boxes;
    SendMessageW(page.hwnd, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page.hwnd, IDC_OK)));
    while (page.Running()) {
        HANDLE thread = page.Thread();
        MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    PumpMessages();
    return boxes.boxes().size() == 1 && boxes.boxes()[0].caption == kSuccessCaption;
}

int Usage() {
    std::fprintf(stderr, "usage: soak_bench LAUNCHER INPUT WORK_FOLDER [JOBS] [WARM_UP_JOBS]\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4)
        return Usage();
    // CTest hands over the build's own paths, with forward slashes.
    const auto windowsPath = [](std::wstring path) {
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    };
    const std::wstring launcher = windowsPath(argv[1]);
    const std::wstring input = windowsPath(argv[2]);
    const std::wstring work = windowsPath(argv[3]);
    const long jobs = argc > 4 ? std::wcstol(argv[4], nullptr, 10) : 1000;
    const long warmUp = argc > 5 ? std::wcstol(argv[5], nullptr, 10) : 100;
    if (jobs < 1 || warmUp < 1 || warmUp >= jobs)
        return Usage();
    CreateDirectoryW(work.c_str(), nullptr);
    av_log_set_level(AV_LOG_ERROR);
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
    InstalledLauncher installed;
    if (!installed.Install(launcher)) {
        std::fprintf(stderr, "cannot put the launcher in place: error %lu\n", GetLastError());
        return 1;
    }

    moduleInstance = GetModuleHandleW(nullptr);
    const HWND main = CreateDialogParamW(moduleInstance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (!main || !mainPage) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    ShowWindow(main, SW_SHOW);
    PumpMessages();
    GUI& page = *mainPage;
    {
        MessageBoxCapture refusals;
        SendMessageW(page.hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(input)), 0);
        PumpMessages();
        if (!refusals.boxes().empty()) {
            std::fprintf(stderr, "the page refused the input\n");
            return 1;
        }
    }
    SetWindowTextW(GetDlgItem(page.hwnd, IDC_OUTPUT_PATH), (work + L"\\soak.wavs").c_str());

    const Sample before = Measure(0);
    Print("before", before);
    Sample warm;
    long failed = 0;
    const ULONGLONG start = GetTickCount64();
    for (long job = 1; job <= jobs; ++job) {
        failed += !RunJob(page);
        DeleteFilesIn(work);
        if (job == warmUp) {
            warm = Measure(job);
            Print("after warm-up", warm);
        } else if (job % 100 == 0) {
            Print("", Measure(job));
        }
    }
    const double seconds = static_cast<double>(GetTickCount64() - start) / 1000;
    const Sample end = Measure(jobs);
    Print("after all", end);
    std::printf("%ld jobs in %.1f s (%.0f ms each), %ld did not succeed\n", jobs, seconds, seconds * 1000 / jobs,
                failed);
    std::printf("growth from job %ld to job %ld:\n", warmUp, jobs);
    bool ok = failed == 0;
    ok &= WithinSlack("handles", warm.handles, end.handles, kHandleSlack);
    ok &= WithinSlack("GDI objects", warm.gdi, end.gdi, kGdiSlack);
    ok &= WithinSlack("GDI objects (GetGuiResources)", warm.gdiReported, end.gdiReported, kGdiSlack);
    ok &= WithinSlack("USER objects (GetGuiResources)", warm.userReported, end.userReported, kUserSlack);
    ok &= WithinSlack("windows", warm.windows, end.windows, kUserSlack);
    ok &= WithinSlack("working set KB", warm.workingSetKb, end.workingSetKb, kMemorySlackKb);
    ok &= WithinSlack("private bytes KB", warm.privateKb, end.privateKb, kMemorySlackKb);
    ok &= WithinSlack("VmData KB", warm.vmDataKb, end.vmDataKb, kMemorySlackKb);
    ok &= WithinSlack("unix fds", warm.unixFds, end.unixFds, kHandleSlack);
    std::printf("%s\n", ok ? "no growth beyond the slack" : "FAILED");
    DestroyWindow(main);
    PumpMessages();
    return ok ? 0 : 1;
}
