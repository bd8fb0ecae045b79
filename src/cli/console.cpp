#include "cli/console.h"

#include <string>

#include "cli/console_pieces.h"
#include "framework/text.h"

ConsoleStream::ConsoleStream(DWORD standardHandle) : handle(GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which take the bytes as they are.
    console = handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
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
