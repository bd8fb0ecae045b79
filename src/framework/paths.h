#pragma once

#include <string>

namespace kavrel {

// The absolute, normalised form of `path` ("." and ".." resolved, "/" read as "\"), however long; a path already in
// the \\?\ form, or one the system cannot resolve, unchanged.
std::wstring FullPathName(const std::wstring& path);

// The form of an absolute path that file functions take beyond MAX_PATH (\\?\ or \\?\UNC\); others unchanged.
std::wstring LongPathForm(const std::wstring& path);

// A file or folder exists at `path`, however long it is.
bool PathExists(const std::wstring& path);

} // namespace kavrel
