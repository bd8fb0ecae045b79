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
    // Why the folder saved with DRP could not be read from the registry; 0 when it was, or when none is saved.
    long savedFolderError = 0;
};

// What the page tells when the saved folder could not be read: where it is kept and the system's reason.
std::wstring SavedFolderFailureText(long error);

// The launcher in `folder`; `found` when its file is there.
LauncherLocation LauncherIn(const std::wstring& folder);

// The default place first, then the folder saved with DRP (read only when the default place has none). When neither
// holds the launcher, the result describes the saved folder, which may be empty, and is not `found`.
LauncherLocation FindLauncher();
