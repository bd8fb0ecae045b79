#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kavrel {

// Writes `text` to `path` whole or not at all: into a new file beside it, which then takes the name over the earlier
// file, so that a reader finds the earlier file or the whole new one and a failure leaves the earlier one.
// ERROR_SUCCESS or the system's error.
DWORD WriteFileWhole(const std::wstring& path, const std::string& text);

// The same, with what goes into the new file written by `write` (ERROR_SUCCESS or the system's error).
DWORD WriteFileWhole(const std::wstring& path, const std::function<DWORD(HANDLE)>& write);

// Deletes the file at `path` so that its name is free at once; ERROR_SUCCESS also when there is no file.
DWORD RemoveFreeingName(const std::wstring& path);

} // namespace kavrel
