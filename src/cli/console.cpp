#include "cli/console.h"

#include <string>

#include "framework/text.h"

ConsoleStream::ConsoleStream(DWORD standardHandle) : handle(GetStdHandle(standardHandle)) {
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which take the bytes as they are.
    console = handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void ConsoleStream::Write(std::string_view utf8) const {
    if (!handle || handle == INVALID_HANDLE_VALUE || utf8.empty())
        return;
    if (console) {
        const std::wstring text = WideFromBytes(CP_UTF8, utf8).value_or(std::wstring(utf8.begin(), utf8.end()));
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}
