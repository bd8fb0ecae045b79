#include "cli/console.h"

#include <string>

#include "cli/console_pieces.h"
#include "framework/text.h"

ConsoleStream::ConsoleStream(DWORD standardHandle) : handle(GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which take the bytes as they are.
    console = handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
    if (console)
        rule = CellRuleOfCodePage(GetConsoleOutputCP());
}

bool ConsoleStream::Write(std::string_view utf8) const {
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    if (!console) {
        DWORD written = 0;
        return utf8.empty() || (WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
                                written == utf8.size());
    }
    const std::wstring text = WideFromBytes(CP_UTF8, utf8).value_or(std::wstring(utf8.begin(), utf8.end()));
    for (std::wstring_view rest = text; !rest.empty();) {
        DWORD written = 0;
        const size_t piece = ConsolePieceLength(rest);
        if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(piece), &written, nullptr) || written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

size_t ConsoleStream::Columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console || !GetConsoleScreenBufferInfo(handle, &info))
        return 0;
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    return LineCells(width > 0 ? static_cast<size_t>(width) : 1);
}

bool ConsoleStream::DrawsInOneCell(wchar_t character) const {
    // A raster font draws only the output code page's characters; whether a TrueType one is chosen is the user's
    // setting, so the code page decides. Under an East Asian (double-byte) one a character of two bytes takes two
    // cells.
    if (!console)
        return false;
    const UINT codePage = GetConsoleOutputCP();
    const auto bytes = BytesFromWide(codePage, std::wstring_view(&character, 1));
    CPINFO info{};
    const bool doubleByte = GetCPInfo(codePage, &info) && info.MaxCharSize == 2;
    return bytes && !(doubleByte && bytes->size() == 2);
}
