#pragma once

// What the benchmarks that drive the real window share: the clock and the spread of figures, the window and its
// message pump, the output folder and the launcher put in the launcher's default place.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "framework/text.h"
#include "job/launcher.h"
#include "page/gui.h"
#include "resources/resource.h"
#include "support/drop_files.h"
#include "support/files_and_processes.h"
#include "support/message_box_capture.h"

namespace bench {

inline LONGLONG Counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline double Frequency() {
    static const double frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    return frequency;
}

inline double Milliseconds(LONGLONG ticks) {
    return static_cast<double>(ticks) * 1000.0 / Frequency();
}
inline LONGLONG TicksOf(double milliseconds) {
    return static_cast<LONGLONG>(milliseconds * Frequency() / 1000.0);
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nearest rank: the smallest value with at least `percent` of the values at or below it.
inline double Percentile(std::vector<double> values, double percent) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

inline void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The real main window with its page, created modelessly and driven with messages from this thread.
class MainWindow {
public:
    MainWindow() {
        moduleInstance = GetModuleHandleW(nullptr);
        main = CreateDialogParamW(moduleInstance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
        if (!main || !mainPage)
            return;
        ShowWindow(main, SW_SHOW);
        PumpMessages();
    }
    ~MainWindow() {
        if (main)
            DestroyWindow(main);
        PumpMessages();
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool Created() const { return main && mainPage; }
    HWND Main() const { return main; }
    GUI& Page() const { return *mainPage; }
    HWND Item(int id) const { return GetDlgItem(mainPage->hwnd, id); }

    // Drops the input on the page and asks for one WAV file per channel of the offered layout, at the Bits box's
    // `bits`, under `outputPath`'s name; false when the page refused the input.
    bool Choose(const std::wstring& input, const std::wstring& outputPath, int bits) const {
        MessageBoxCapture refusals;
        SendMessageW(Page().hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(input)), 0);
        PumpMessages();
        if (!refusals.boxes().empty() || !Page().InputAccepted()) {
            std::fprintf(stderr, "the page refused %s: %s\n", ToUtf8(input).c_str(),
                         refusals.boxes().empty() ? "" : ToUtf8(refusals.boxes()[0].text).c_str());
            return false;
        }
        SetWindowTextW(Item(IDC_OUTPUT_PATH), outputPath.c_str());
        const std::wstring bitsText = std::to_wstring(bits);
        const LRESULT bitsItem = SendMessageW(Item(IDC_BITS), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(bitsText.c_str()));
        SendMessageW(Item(IDC_BITS), CB_SETCURSEL, static_cast<WPARAM>(bitsItem), 0);
        SendMessageW(Item(IDC_RF64), BM_SETCHECK, BST_UNCHECKED, 0);
        return true;
    }

private:
    HWND main = nullptr;
};

// The decoded channels; the verification's report beside them is not one.
inline size_t WavFilesIn(const std::wstring& folder) {
    size_t count = 0;
    for (const auto& name : FileNames(folder))
        count += name.size() > 4 && name.compare(name.size() - 4, 4, L".wav") == 0;
    return count;
}

inline void DeleteFilesIn(const std::wstring& folder) {
    for (const auto& name : FileNames(folder))
        DeleteFileW((folder + L"\\" + name).c_str());
}

// Sets an environment variable, which the page's launcher inherits, for one scope.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* variableName, const std::wstring& value) : name(variableName) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(name, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name;
};

// Puts a program at the launcher's default place while it lives, then puts back what was there.
class InstalledLauncher {
public:
    InstalledLauncher() {
        SHCreateDirectoryExW(nullptr, (std::wstring(kDefaultLauncherFolder) + L"\\gst-plugins").c_str(), nullptr);
        keptAway = MoveFileExW(target.c_str(), away.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    ~InstalledLauncher() {
        DeleteFileW(target.c_str());
        if (keptAway)
            MoveFileW(away.c_str(), target.c_str());
    }
    InstalledLauncher(const InstalledLauncher&) = delete;
    InstalledLauncher& operator=(const InstalledLauncher&) = delete;

    bool Install(const std::wstring& program) const { return CopyFileW(program.c_str(), target.c_str(), FALSE); }

private:
    const std::wstring target = LauncherPath(kDefaultLauncherFolder);
    const std::wstring away = target + L".job-bench";
    bool keptAway = false;
};

} // namespace bench
