#include "framework/whole_files.h"

#include "framework/paths.h"
#include "framework/temporary_file.h"

namespace kavrel {

namespace {

// Names tried beside a file being removed: that many removals still held by other programs are not expected.
constexpr int kMostAsideNames = 100;

} // namespace

DWORD WriteFileWhole(const std::wstring& path, const std::string& text) {
    return WriteFileWhole(path, [&text](HANDLE file) -> DWORD {
        DWORD written = 0;
        if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return GetLastError();
        // A short write without an error is a full disk.
        return written == text.size() ? ERROR_SUCCESS : ERROR_HANDLE_DISK_FULL;
    });
}

DWORD WriteFileWhole(const std::wstring& path, const std::function<DWORD(HANDLE)>& write) {
    // Beside the file, on its volume, where taking its name is one step; the owner deletes it on any failure.
    DWORD error = ERROR_SUCCESS;
    TemporaryFile file = TemporaryFile::Create(path, L".writing", error);
    if (!file)
        return error;
    if (const DWORD failed = write(file.Handle()); failed != ERROR_SUCCESS)
        return failed;
    const DWORD moved = file.MoveTo(path);
    if (moved != ERROR_ACCESS_DENIED)
        return moved;
    // A file open in a reader that shares deletion cannot be replaced, only renamed: moved aside, it makes room. One
    // held without sharing says so, and the caller may wait for it.
    if (const DWORD removed = RemoveFreeingName(path); removed != ERROR_SUCCESS)
        return removed;
    return file.MoveTo(path);
}

DWORD RemoveFreeingName(const std::wstring& path) {
    // A file deleted while another program holds it keeps its name until that program lets go (before Windows 10
    // 1903, and on FAT, exFAT and SMB volumes), and nothing can be made under it meanwhile. Renamed first, it takes
    // a name of its own along.
    const std::wstring from = LongPathForm(path);
    for (int attempt = 1; attempt <= kMostAsideNames; ++attempt) {
        const std::wstring aside = LongPathForm(path + L".removing-" + std::to_wstring(attempt));
        if (MoveFileExW(from.c_str(), aside.c_str(), 0)) {
            if (DeleteFileW(aside.c_str()))
                return ERROR_SUCCESS;
            // A file that moves but cannot be deleted (read-only) goes back under its name.
            const DWORD refused = GetLastError();
            MoveFileExW(aside.c_str(), from.c_str(), 0);
            return refused;
        }
        const DWORD refused = GetLastError();
        // A name still held by an earlier removal's file, which goes when its holder lets go.
        if (refused == ERROR_ALREADY_EXISTS || refused == ERROR_FILE_EXISTS)
            continue;
        // A file that is not there, or whose name no file can have, is as good as removed.
        return PathExists(path) ? refused : ERROR_SUCCESS;
    }
    return ERROR_ALREADY_EXISTS;
}

} // namespace kavrel
