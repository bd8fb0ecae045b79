#pragma once

// What the benchmarks that drive the real window share: the message pump, the output folder and the launcher put in
// the launcher's default place.
#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "job/launcher.h"
#include "support/files_and_processes.h"

namespace bench {

inline void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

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
