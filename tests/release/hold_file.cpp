// Holds a file open for reading, sharing reading only as a backup program or an indexer does, while a command runs,
// for the installer test:
//   hold-file PATH COMMAND [ARGUMENT...]
// Ends with the command's exit code, or 255 when the file cannot be opened or the command cannot be started.
#include <windows.h>

#include <cstdio>
#include <string>

#include "framework/handle.h"

namespace {

constexpr int kCannotRun = 255;

// The quoting that CommandLineToArgvW and the C runtime undo: backslashes double only before a quote. A plain argument
// stays bare, as NSIS takes /S only unquoted.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

int Fail(const char* what) {
    std::fprintf(stderr, "hold-file: %s (error %lu)\n", what, GetLastError());
    return kCannotRun;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: hold-file PATH COMMAND [ARGUMENT...]\n");
        return kCannotRun;
    }
    const kavrel::ScopedHandle held(
        CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held)
        return Fail("cannot open the file");

    std::wstring commandLine = Quoted(argv[2]);
    for (int i = 3; i < argc; ++i)
        commandLine += L" " + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line: it gets the string's own buffer.
    if (!CreateProcessW(argv[2], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return Fail("cannot start the command");
    const kavrel::ScopedHandle child(process.hProcess);
    CloseHandle(process.hThread);
    DWORD exitCode = kCannotRun;
    if (WaitForSingleObject(child.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.Get(), &exitCode))
        return Fail("cannot wait for the command");
    return static_cast<int>(exitCode);
}
