#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/path_parts.h"

namespace kavrel {

// The longest path Windows takes, in characters without its terminator: the limit of the \\?\ form.
constexpr size_t kLongestPath = 32767;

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

// The names (without folder) of the files, not folders, that `pattern` ("C:\\Rips\\movie.*") matches, however
// long its folder is; in the file system's order.
std::vector<std::wstring> FileNamesMatching(const std::wstring& pattern);

// Whether two names are the same name for Windows: ordinal, case ignored as the file system ignores it.
bool SameName(const std::wstring& a, const std::wstring& b);

// What tells one state of a file from another without reading it: its size and its last write, in UTC with the file
// system's 100 ns steps ("2026-12-13T11:28:34.1234567Z").
struct FileStamp {
    uint64_t bytes = 0;
    std::string modified;

    bool operator==(const FileStamp& other) const { return bytes == other.bytes && modified == other.modified; }
};

// The stamp of the file at `path`, however long it is; nothing when it cannot be read or is a folder.
std::optional<FileStamp> StampOf(const std::wstring& path);

// What makes two names one file, whatever their spellings (case, 8.3 names, links, \\?\ forms, subst drives): the
// volume's serial number and the file's number on it. Two kinds, never compared with each other: the 64-bit serial
// and 128-bit number ReFS needs, where the system gives them, and the older 32-bit serial and 64-bit number, which
// can differ from them for the same volume.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    uint64_t indexHigh = 0; // 0 where only 64 bits are known
    bool wide = false;      // the 64-bit serial and 128-bit number

    bool operator==(const FileIdentity& other) const {
        return wide == other.wide && volume == other.volume && index == other.index && indexHigh == other.indexHigh;
    }
    bool operator<(const FileIdentity& other) const {
        if (wide != other.wide)
            return wide < other.wide;
        if (volume != other.volume)
            return volume < other.volume;
        return indexHigh != other.indexHigh ? indexHigh < other.indexHigh : index < other.index;
    }
};

// The identity the file system's answer gives, or nothing where the answer tells no files apart: some file systems
// number every file 0 (network and shared-folder drives; FILE_ID_INFO on those without 128-bit numbers), some give
// the volume the serial 0. Two such files are told apart by their paths instead.
std::optional<FileIdentity> KnownIdentity(uint64_t volumeSerial, uint64_t index, uint64_t indexHigh, bool wide);

// The identity of the file or folder at `path`, however long it is; nothing when it cannot be opened or its file
// system gives no identity.
std::optional<FileIdentity> IdentityOf(const std::wstring& path);

} // namespace kavrel
