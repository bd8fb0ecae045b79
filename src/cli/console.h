#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "cli/text_cells.h"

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
    // How the console draws characters of ambiguous width, by its output code page when the program started;
    // redirected, the Western rule.
    CellRule Rule() const { return rule; }
    // Whether the console can draw `character` in one cell.
    bool DrawsInOneCell(wchar_t character) const;

private:
    HANDLE handle;
    bool console = false;
    CellRule rule = CellRule::Western;
};
