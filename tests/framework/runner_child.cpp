// A child for the runner's tests and benchmark: each mode writes a known output to standard output.
#include <windows.h>

#include <algorithm>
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

std::vector<std::wstring> SplitCommas(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t at = 0;
    for (size_t comma; (comma = text.find(L',', at)) != std::wstring::npos; at = comma + 1)
        parts.push_back(text.substr(at, comma - at));
    parts.push_back(text.substr(at));
    return parts;
}

std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char block[65536];
        for (size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;)
            bytes.append(block, count);
        std::fclose(file);
    }
    return bytes;
}

void WriteAt(HANDLE file, uint64_t offset, const std::string& bytes) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// PIECES,MS,SOURCE,TARGET,...: writes each source WAV or RF64 file into its target as the launcher does, all at once:
// the header with placeholder sizes, the samples in PIECES pieces with a pause of MS after each round, and at the end
// the real header.
void Grow(const std::wstring& argument) {
    const std::vector<std::wstring> parts = SplitCommas(argument);
    const unsigned long pieces = std::max(1ul, std::wcstoul(parts[0].c_str(), nullptr, 10));
    const DWORD pause = std::wcstoul(parts[1].c_str(), nullptr, 10);
    struct Target {
        HANDLE file;
        std::string bytes;
        size_t data;
    };
    std::vector<Target> targets;
    for (size_t i = 2; i + 1 < parts.size(); i += 2) {
        Target target{CreateFileW(parts[i + 1].c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, 0, nullptr),
                      ReadFileBytes(parts[i]), 0};
        const size_t data = target.bytes.find("data", 12);
        target.data = data == std::string::npos ? target.bytes.size() : data + 8;
        std::string header = target.bytes.substr(0, target.data);
        const bool rf64 = header.rfind("RF64", 0) == 0;
        header.replace(4, 4, "\xFF\xFF\xFF\xFF");
        if (rf64 && header.size() >= 44)
            header.replace(20, 24, std::string(24, '\0'));
        header.replace(target.data - 4, 4, "\xFF\xFF\xFF\xFF");
        WriteAt(target.file, 0, header);
        targets.push_back(std::move(target));
    }
    for (unsigned long piece = 0; piece < pieces; ++piece) {
        for (Target& target : targets) {
            const size_t samples = target.bytes.size() - target.data;
            const size_t from = target.data + samples * piece / pieces;
            const size_t to = target.data + samples * (piece + 1) / pieces;
            WriteAt(target.file, from, target.bytes.substr(from, to - from));
        }
        Sleep(pause);
    }
    for (Target& target : targets) {
        WriteAt(target.file, 0, target.bytes.substr(0, target.data));
        CloseHandle(target.file);
    }
}

// PATH,BYTES: cuts a file to its first BYTES.
void Truncate(const std::wstring& argument) {
    const std::vector<std::wstring> parts = SplitCommas(argument);
    HANDLE file = CreateFileW(parts[0].c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(std::wcstoull(parts[1].c_str(), nullptr, 10));
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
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
// file), child (a grandchild that holds the output pipe and never ends), hang, exit:CODE,
// grow:PIECES,MS,SOURCE,TARGET,... (writes files as the launcher does), truncate:PATH,BYTES, delete:PATH,
// move:FROM,TO (replacing TO). Lets the child stand in for a launcher that misbehaves in a given way.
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
        } else if (step.rfind(L"grow:", 0) == 0) {
            Grow(argument);
        } else if (step.rfind(L"truncate:", 0) == 0) {
            Truncate(argument);
        } else if (step.rfind(L"delete:", 0) == 0) {
            DeleteFileW(argument.c_str());
        } else if (step.rfind(L"move:", 0) == 0) {
            const std::vector<std::wstring> parts = SplitCommas(argument);
            MoveFileExW(parts[0].c_str(), parts[1].c_str(), MOVEFILE_REPLACE_EXISTING);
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
