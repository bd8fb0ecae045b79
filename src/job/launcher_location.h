#pragma once

#include <string>

// The texts shown when no launcher can be found or a chosen file is not the launcher.
extern const wchar_t* const kNoLauncherText;
extern const wchar_t* const kNotLauncherFileText;

// Where a job's launcher is, as its command line starts.
struct LauncherLocation {
    std::wstring folder;
    std::wstring prefix;  // opening quote, folder, backslash: also the plug-in path's start
    std::wstring command; // the quoted launcher path
    bool atDefault = false;
    bool found = false;
};

// The launcher in `folder`; `found` when its file is there.
LauncherLocation LauncherIn(const std::wstring& folder);

// The default place first, then the folder saved with DRP (read only when the default place has none). When neither
// holds the launcher, the result describes the saved folder, which may be empty, and is not `found`.
LauncherLocation FindLauncher();
