// Times a child that writes 50 MB, once into NUL and once through Shell::Execute; prints both and their ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/shell.h"

namespace {

// The child is asked for exactly this many bytes, and both pipe measurements check that every one
// of them arrived.
constexpr unsigned long long kBytes = 50ull * 1024 * 1024;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The child's output goes into the NUL device, so the time is the child's own start and writing
// with no reader behind it. The command is taken by value because CreateProcessW needs a writable
// command line.
double IntoNul(std::wstring command) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION info{};
    LARGE_INTEGER start, end;
    // The clock starts before CreateProcessW, so process creation is part of every figure, just as
    // it is in the other two ways.
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "cannot start the child: %lu\n", GetLastError());
        std::exit(1);
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    QueryPerformanceCounter(&end);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(nul);
    return Seconds(start, end);
}

// The platform's own cost of a pipe: an anonymous pipe read with blocking 1 MB reads, nothing else.
double ThroughPlainPipe(std::wstring command) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, &inheritable, 1024 * 1024);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info{};
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                   &info);
    // The parent's copy of the write end is closed, so ReadFile fails once the child exits; with
    // it open, the read loop would block forever.
    CloseHandle(write);
    std::string buffer(1024 * 1024, '\0');
    unsigned long long total = 0;
    DWORD count = 0;
    while (ReadFile(read, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) && count > 0)
        total += count;
    WaitForSingleObject(info.hProcess, INFINITE);
    QueryPerformanceCounter(&end);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(read);
    return total == kBytes ? Seconds(start, end) : -1;
}

double ThroughRunner(const std::wstring& command) {
    std::wstring output;
    unsigned long long reported = 0;
    LARGE_INTEGER start, end;
    // The Shell is constructed inside the timed span, so its own setup is counted in the runner's
    // figure.
    QueryPerformanceCounter(&start);
    kavrel::Shell shell;
    shell.Execute(
        command, [&](std::wstring text, int) { reported += text.size(); }, -1, output);
    QueryPerformanceCounter(&end);
    // Output of a different size means the pipe lost or added data, which would make the time
    // meaningless, so the program stops with 1.
    if (output.size() != kBytes) {
        std::fprintf(stderr, "lost output: %zu of %llu bytes\n", output.size(), kBytes);
        std::exit(1);
    }
    return Seconds(start, end);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: runner_overhead PATH\\runner_child.exe [ROUNDS]\n");
        return 2;
    }
    // A non-numeric or zero ROUNDS makes _wtoi give 0, which is raised to 1.
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    const std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" bytes " + std::to_wstring(kBytes);
    // Starting at 1e9, the first round always replaces these values; after that only a faster
    // round does.
    double nul = 1e9, pipe = 1e9, runner = 1e9;
    // All three ways run within each round, so load that comes and goes slows each of them alike.
    for (int i = 0; i < rounds; ++i) {
        nul = std::min(nul, IntoNul(command));
        pipe = std::min(pipe, ThroughPlainPipe(command));
        runner = std::min(runner, ThroughRunner(command));
    }
    // Example: runner 0.30 s and NUL 0.20 s print runner/NUL 1.50.
    std::printf("50 MB child, best of %d: into NUL %.3f s, plain pipe %.3f s, Shell::Execute %.3f s; "
                "runner/NUL %.2f, runner/plain pipe %.2f\n",
                rounds, nul, pipe, runner, runner / nul, runner / pipe);
    return 0;
}
