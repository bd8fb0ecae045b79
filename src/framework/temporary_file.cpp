#include "framework/temporary_file.h"

#include <utility>

#include "framework/held_file.h"
#include "framework/paths.h"

namespace kavrel {

namespace {

// Names tried before the folder is taken to be unusable: that many leftovers of earlier runs are not expected.
constexpr int kMostAttempts = 1000;

} // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path(std::exchange(other.path, std::wstring())), handle(std::move(other.handle)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        Remove();
        path = std::exchange(other.path, std::wstring());
        handle = std::move(other.handle);
    }
    return *this;
}

TemporaryFile TemporaryFile::Create(const std::wstring& stem, const std::wstring& extension, DWORD& error) {
    TemporaryFile file;
    error = ERROR_SUCCESS;
    for (int attempt = 1; attempt <= kMostAttempts; ++attempt) {
        const std::wstring candidate = stem + L"-" + std::to_wstring(attempt) + extension;
        // CREATE_NEW decides "not there yet" and "ours now" in one step, so another writer cannot slip in between.
        ScopedHandle created(CreateFileW(LongPathForm(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (created) {
            file.path = candidate;
            file.handle = std::move(created);
            return file;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return file;
    }
    return file;
}

bool TemporaryFile::Remove() {
    handle.Reset();
    if (path.empty())
        return true;
    const std::wstring target = LongPathForm(path);
    // A process just ended can still hold the file; a file deleted while open stays until closed (access denied).
    const DWORD error = RetryWhileHeld(
        [&]() -> DWORD {
            if (DeleteFileW(target.c_str()))
                return ERROR_SUCCESS;
            const DWORD failure = GetLastError();
            return failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : failure;
        },
        {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED});
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    path.clear();
    return true;
}

std::wstring TemporaryFile::Release() {
    handle.Reset();
    return std::exchange(path, std::wstring());
}

DWORD TemporaryFile::MoveTo(const std::wstring& target) {
    // The data reaches the disk before the name does: after a power cut the name shows the old file or the whole new
    // one, never an empty one.
    if (handle && !FlushFileBuffers(handle.Get()))
        return GetLastError();
    handle.Reset();
    if (!MoveFileExW(LongPathForm(path).c_str(), LongPathForm(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return GetLastError();
    path.clear();
    return ERROR_SUCCESS;
}

} // namespace kavrel
