#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

// Standard output or error: UTF-16 through WriteConsoleW on a console, UTF-8 bytes when redirected.
class ConsoleStream {
public:
    explicit ConsoleStream(DWORD standardHandle);

    bool IsConsole() const { return console; }
    HANDLE Handle() const { return handle; }
    // False when the text could not be written whole.
    bool Write(std::string_view utf8) const;
    // On a console, the cells a line may take in its window without wrapping; 0 when redirected.
    size_t Columns() const;
    // Whether the console can draw `character` in one cell.
    bool DrawsInOneCell(wchar_t character) const;

private:
    HANDLE handle;
    bool console = false;
};
