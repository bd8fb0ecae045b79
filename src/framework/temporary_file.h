#pragma once

#include <windows.h>

#include <string>

#include "framework/handle.h"

namespace kavrel {

// A file the program makes for its own use: always a new file, never one that was there, and deleted again when
// its owner goes, whichever way that happens.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { Remove(); }

    // Creates `<stem>-<n><extension>` for the first n from 1 that names no file yet, open for writing (others may
    // read it meanwhile). An empty owner on failure, with the system's error in `error`.
    static TemporaryFile Create(const std::wstring& stem, const std::wstring& extension, DWORD& error);

    explicit operator bool() const { return !path.empty(); }
    const std::wstring& Path() const { return path; }
    HANDLE Handle() const { return handle.Get(); }
    // Ends the writing, so that another process can open the file.
    void CloseHandle() { handle.Reset(); }
    // Deletes the file now; true when it is gone (or there was none), false with the system's error left for
    // GetLastError.
    bool Remove();
    // Gives up the file, which then stays where it is; its path.
    std::wstring Release();
    // Ends the writing and gives the file the name `target`, over a file of that name, durably; the owner then owns
    // nothing. ERROR_SUCCESS, or the system's error with the file still owned.
    DWORD MoveTo(const std::wstring& target);

private:
    std::wstring path;
    ScopedHandle handle;
};

} // namespace kavrel
