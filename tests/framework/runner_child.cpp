// A child for the runner's tests and benchmark: each mode writes a known output to standard output.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HANDLE Out() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

void Write(const void* data, size_t size) {
    DWORD written = 0;
    WriteFile(Out(), data, static_cast<DWORD>(size), &written, nullptr);
}

void Write(const std::string& text) {
    Write(text.data(), text.size());
}

std::string FromHex(const wchar_t* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        const wchar_t pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back(static_cast<char>(std::wcstoul(pair, nullptr, 16)));
    }
    return bytes;
}

// Lines "%09u <filler>\n" of 64 bytes let the test prove that every byte arrived in order.
void WriteNumberedLines(unsigned long long total) {
    std::vector<char> block(64 * 1024);
    unsigned line = 0;
    while (total > 0) {
        for (size_t at = 0; at < block.size(); at += 64) {
            std::snprintf(&block[at], 65, "%09u %s", line++, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012");
            block[at + 63] = '\n';
        }
        const size_t size = total < block.size() ? static_cast<size_t>(total) : block.size();
        Write(block.data(), size);
        total -= size;
    }
}

DWORD lastGrandchild = 0;

int StartGrandchild(const wchar_t* mode, bool wait) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Inherits the output pipe, as a launcher's helper would.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info))
        return 2;
    char text[64];
    std::snprintf(text, sizeof text, "grandchild=%lu\n", info.dwProcessId);
    lastGrandchild = info.dwProcessId;
    Write(text, std::strlen(text));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (wait)
        Sleep(INFINITE);
    return 0;
}

// Steps separated by blanks: write:HEX, bytes:COUNT (numbered lines), sleep:MS, wait:PATH (until that file exists, so
// a test holds the launcher at a point it chooses), record:PATH (its command line as it came, in UTF-16, into that
// file), child (a grandchild that holds the output pipe and never ends), hang, exit:CODE. Lets the child stand in for a
// launcher that misbehaves in a given way.
int RunScript(const std::wstring& script) {
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find(L' ', at);
        if (end == std::wstring::npos)
            end = script.size();
        const std::wstring step = script.substr(at, end - at);
        at = end + 1;
        const std::wstring argument = step.substr(step.find(L':') + 1);
        if (step.rfind(L"write:", 0) == 0) {
            Write(FromHex(argument.c_str()));
        } else if (step.rfind(L"sleep:", 0) == 0) {
            Sleep(std::wcstoul(argument.c_str(), nullptr, 10));
        } else if (step.rfind(L"wait:", 0) == 0) {
            while (GetFileAttributesW(argument.c_str()) == INVALID_FILE_ATTRIBUTES)
                Sleep(10);
        } else if (step.rfind(L"record:", 0) == 0) {
            const HANDLE file = CreateFileW(argument.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            const std::wstring line = GetCommandLineW();
            DWORD written = 0;
            WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
            CloseHandle(file);
        } else if (step == L"child") {
            wchar_t self[MAX_PATH];
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION info{};
            if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &info)) {
                CloseHandle(info.hThread);
                CloseHandle(info.hProcess);
            }
        } else if (step.rfind(L"bytes:", 0) == 0) {
            WriteNumberedLines(std::wcstoull(argument.c_str(), nullptr, 10));
        } else if (step == L"hang") {
            Sleep(INFINITE);
        } else if (step.rfind(L"exit:", 0) == 0) {
            return static_cast<int>(std::wcstoul(argument.c_str(), nullptr, 10));
        }
    }
    return 0;
}

// Reads standard input once: "eof" when it ends at once, as it must for a child nobody writes to.
void ReadInput() {
    char byte = 0;
    DWORD count = 0;
    const BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr);
    Write(read && count == 1 ? "input\n" : "eof\n");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Installed as the launcher, it gets the launcher's arguments and takes its script from the environment.
    if (argc > 1 && std::wstring(argv[1]) == L"--force-position") {
        const DWORD size = GetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", nullptr, 0);
        std::wstring script(size, L'\0');
        script.resize(GetEnvironmentVariableW(L"OMBRIVOX_FAKE_LAUNCHER", script.data(), size));
        return RunScript(script);
    }
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"text" && argc > 2) { // hex bytes, written at once
        Write(FromHex(argv[2]));
    } else if (mode == L"pieces") { // hex pieces, each after a pause longer than the runner's polling interval
        for (int i = 2; i < argc; ++i) {
            if (i > 2)
                Sleep(1500);
            Write(FromHex(argv[i]));
        }
    } else if (mode == L"bytes" && argc > 2) {
        WriteNumberedLines(std::wcstoull(argv[2], nullptr, 10));
    } else if (mode == L"exit" && argc > 3) { // hex bytes, then the given exit code
        Write(FromHex(argv[3]));
        return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    } else if (mode == L"sleep") {
        Sleep(INFINITE);
    } else if (mode == L"grandchild") {
        return StartGrandchild(L"sleep", true);
    } else if (mode == L"orphan" && argc > 4) { // MODE PATH BYTES: leaves a grandchild in MODE holding the output
        const int status = StartGrandchild(argv[2], false);
        // The grandchild's number goes to a file as well, for a test that must end it while the runner hangs.
        if (FILE* file = _wfopen(argv[3], L"w")) {
            std::fprintf(file, "%lu", lastGrandchild);
            std::fclose(file);
        }
        WriteNumberedLines(std::wcstoull(argv[4], nullptr, 10));
        return status;
    } else if (mode == L"chatter") {
        for (;;) {
            Write("chatter\n");
            Sleep(1);
        }
    } else if (mode == L"stdin") {
        ReadInput();
    } else if (mode == L"handle" && argc > 2) { // writes to a handle value the runner's process made inheritable
        DWORD written = 0;
        const auto value = static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 16));
        const BOOL wrote = WriteFile(reinterpret_cast<HANDLE>(value), "leak", 4, &written, nullptr);
        Write(wrote ? "inherited\n" : "not inherited\n");
    } else {
        return 1;
    }
    return 0;
}
