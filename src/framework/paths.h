#pragma once

#include <string>

namespace kavrel {

// The absolute form of `path`, with "." and ".." resolved and slashes turned into backslashes, however long it is;
// a \\?\ path as it is, and `path` unchanged when Windows cannot resolve it.
std::wstring FullPathName(const std::wstring& path);

// The form of `path` that file functions take at any length: its full path name, behind \\?\ or \\?\UNC\ once that
// is too long for a plain path.
std::wstring LongPathForm(const std::wstring& path);

// Creates `folder` and every missing folder above it, however long the path; true when it exists as a folder.
bool CreateFolders(const std::wstring& folder);

// A file or folder exists at `path`, however long it is.
bool PathExists(const std::wstring& path);

} // namespace kavrel
