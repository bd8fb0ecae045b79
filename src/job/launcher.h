#pragma once

#include <string>

// Where the launcher lives and how its path is quoted on the command line: the one home of that rule.
constexpr wchar_t kLauncherFileName[] = L"gst-launch-1.0.exe";
constexpr wchar_t kDefaultLauncherFolder[] = L"C:\\Program Files\\Dolby\\Dolby Reference Player";

// An opening quote, the folder and one backslash: how both the launcher's path and its plug-in path begin.
std::wstring LauncherPrefix(const std::wstring& folder);
// The quoted launcher path, the first token of the command line.
std::wstring LauncherCommand(const std::wstring& prefix);
// The quoted plug-in folder beside the launcher.
std::wstring PluginPathArgument(const std::wstring& prefix);
// The launcher's plain path in a folder, for existence checks.
std::wstring LauncherPath(const std::wstring& folder);

// The folder saved for a chosen launcher file: the path before its last separator, a drive root keeping its own
// ("C:\gst-launch-1.0.exe" gives "C:\"); empty when the path has no folder.
std::wstring LauncherFolderOf(const std::wstring& launcherPath);

// The chosen file's name is exactly "gst-launch-1.0.exe".
bool IsLauncherFile(const std::wstring& path);

// The launcher's plain path out of the quoted one LauncherCommand gives.
std::wstring LauncherPathOfCommand(const std::wstring& command);
