#pragma once

#include <string>

// How a path splits into its folder and its name, as Windows reads "\\", "/" and a drive's ":": the one home of that
// rule, free of Win32 calls so that the core uses it too.
namespace kavrel {

// The folder part of `path` with its separator ("C:\\Rips\\" of "C:\\Rips\\movie.thd", "C:" of "C:movie.thd"); empty
// for a bare name.
inline std::wstring FolderOf(const std::wstring& path) {
    const size_t end = path.find_last_of(L"\\/:");
    return end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1);
}

// The name part of `path` ("movie.thd" of "C:\\Rips\\movie.thd").
inline std::wstring NameOf(const std::wstring& path) {
    return path.substr(FolderOf(path).size());
}

// The folder part as a folder is shown or saved, without its separator ("C:\\Rips"); a drive's root keeps it
// ("C:\\"), since "C:" alone names the drive's current folder. Empty for a bare name.
inline std::wstring ParentFolder(const std::wstring& path) {
    std::wstring folder = FolderOf(path);
    if (folder.size() > 1 && folder.back() != L':' && folder[folder.size() - 2] != L':')
        folder.pop_back();
    return folder;
}

} // namespace kavrel
