#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text of string data as the registry hands it over (`units` UTF-16 units): up to the first NUL, or all of it
// when a writer stored it without a terminator.
std::wstring RegistryValueText(const wchar_t* data, std::size_t units);

// The folder saved for a chosen launcher file: the path before its last backslash, a drive root keeping its own
// ("C:\gst-launch-1.0.exe" gives "C:\"); empty when the path has no folder.
std::wstring LauncherFolderOf(std::wstring_view launcherPath);

// The chosen file's name (after its last backslash) is exactly "gst-launch-1.0.exe".
bool IsLauncherFile(std::wstring_view path);
