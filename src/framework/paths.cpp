#include "framework/paths.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/handle.h"

namespace kavrel {

namespace {

// CreateDirectoryW keeps room for an 8.3 name: a plain folder path ends 12 characters short of MAX_PATH.
constexpr size_t kLongestPlainPath = MAX_PATH - 12;

bool StartsWith(const std::wstring& text, const wchar_t* start) {
    return text.rfind(start, 0) == 0;
}

} // namespace

std::wstring FullPathName(const std::wstring& path) {
    // Windows takes a \\?\ path literally: resolving ".." in it would name another file.
    if (path.empty() || StartsWith(path, L"\\\\?\\"))
        return path;
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // A longer answer the second time: the current folder changed in between.
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

std::wstring LongPathForm(const std::wstring& path) {
    // Normalised first, as the prefix turns off Windows' own handling of "..", "." and slashes.
    const std::wstring full = FullPathName(path);
    if (full.size() < kLongestPlainPath || StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\"))
        return full;
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() > 2 && full[1] == L':')
        return L"\\\\?\\" + full;
    return full;
}

bool CreateFolders(const std::wstring& folder) {
    std::wstring full = FullPathName(folder);
    // A drive's root keeps its separator: "C:" alone names the current folder of that drive.
    while (full.size() > 1 && full.back() == L'\\' && full[full.size() - 2] != L':')
        full.pop_back();
    const DWORD attributes = GetFileAttributesW(LongPathForm(full).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t separator = full.find_last_of(L'\\');
    // A missing drive, server or share is nothing a folder can be made for.
    if (separator == std::wstring::npos || separator < 2)
        return false;
    std::wstring parent = full.substr(0, separator);
    if (parent.back() == L':')
        parent += L'\\';
    if (parent.size() >= full.size() || !CreateFolders(parent))
        return false;
    return CreateDirectoryW(LongPathForm(full).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// A search handle is closed with FindClose, not CloseHandle.
struct FindCloser {
    void operator()(HANDLE search) const {
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    }
};

} // namespace

std::vector<std::wstring> FileNamesMatching(const std::wstring& pattern) {
    const size_t nameStart = pattern.find_last_of(L"\\/:");
    const std::wstring folder = nameStart == std::wstring::npos ? L"" : pattern.substr(0, nameStart + 1);
    const std::wstring name = pattern.substr(folder.size());
    // Only the folder takes the long form: the pattern's wildcards must reach FindFirstFileW as they are.
    std::wstring search = name;
    if (!folder.empty()) {
        std::wstring longFolder = LongPathForm(folder);
        if (longFolder.back() != L'\\')
            longFolder += L'\\';
        search = longFolder + name;
    }
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const std::unique_ptr<void, FindCloser> handle(FindFirstFileW(search.c_str(), &found));
    if (handle.get() == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(handle.get(), &found));
    return names;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool PathExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(LongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileStamp> StampOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    SYSTEMTIME time{};
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &time))
        return std::nullopt;
    // SYSTEMTIME stops at milliseconds; the last seven digits come from the file time itself.
    const uint64_t ticks =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    char modified[40];
    std::snprintf(modified, sizeof modified, "%04u-%02u-%02uT%02u:%02u:%02u.%07uZ", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, static_cast<unsigned>(ticks % 10000000));
    FileStamp stamp;
    stamp.bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified = modified;
    return stamp;
}

std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
    // No access asked: a file another program holds open, even without sharing, still tells who it is.
    const ScopedHandle file(CreateFileW(LongPathForm(path).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return std::nullopt;
    // FILE_ID_INFO (Windows 8 and later): ReFS numbers files in 128 bits, of which the older call gives only 64.
    struct {
        ULONGLONG volume;
        BYTE id[16];
    } wide{};
    constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    if (GetFileInformationByHandleEx(file.Get(), kFileIdInfo, &wide, sizeof wide)) {
        uint64_t index = 0;
        uint64_t indexHigh = 0;
        std::memcpy(&index, wide.id, 8);
        std::memcpy(&indexHigh, wide.id + 8, 8);
        if (auto identity = KnownIdentity(wide.volume, index, indexHigh, true))
            return identity;
    }
    // A file system without 128-bit numbers gives zeros above, and may still number its files here.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info))
        return std::nullopt;
    return KnownIdentity(info.dwVolumeSerialNumber,
                         (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0, false);
}

std::optional<FileIdentity> KnownIdentity(uint64_t volumeSerial, uint64_t index, uint64_t indexHigh, bool wide) {
    if (volumeSerial == 0 || (index == 0 && indexHigh == 0))
        return std::nullopt;
    return FileIdentity{volumeSerial, index, indexHigh, wide};
}

} // namespace kavrel
