// Put in the launcher's place by job_bench: runs the real launcher with the same arguments, passes its output on as
// it comes, and notes when each progress line arrived, optionally adding filler lines to make a chatty launcher.
//   OMBRIVOX_TAP_LAUNCHER  the launcher to run (required)
//   OMBRIVOX_TAP_LOG       receives "COUNTER PERCENT" per progress line, QueryPerformanceCounter ticks (optional)
//   OMBRIVOX_TAP_FILLER    bytes of filler lines to add per second (optional)
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/handle.h"

namespace {

struct ProgressLine {
    LONGLONG counter;
    int percent;
};

std::wstring Environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// Our own command line after the program's name, quoting untouched, so the launcher sees exactly what we were given.
std::wstring ArgumentsAfterProgram() {
    const std::wstring line = GetCommandLineW();
    size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
        at = line.find_first_of(L" \t");
        at = at == std::wstring::npos ? line.size() : at;
    }
    return line.substr(at);
}

// The integer percent of a launcher position line such as "0:00:01.2 / 0:00:10.0 (12.5 %)", or -1.
int PercentOf(const std::string& line) {
    const size_t end = line.rfind(" %)");
    if (end == std::string::npos)
        return -1;
    const size_t open = line.rfind('(', end);
    if (open == std::string::npos || open + 1 >= end)
        return -1;
    int percent = 0;
    for (size_t i = open + 1; i < end && line[i] != '.' && line[i] != ','; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return -1;
        percent = percent * 10 + (line[i] - '0');
    }
    return percent;
}

class Forwarder {
public:
    explicit Forwarder(HANDLE output) : out(output) {}

    void Write(const char* data, size_t size) {
        std::lock_guard<std::mutex> lock(mutex);
        while (size > 0) {
            DWORD written = 0;
            if (!WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
                return;
            data += written;
            size -= written;
        }
    }

private:
    HANDLE out;
    std::mutex mutex;
};

// Lines the progress parser and the completion step both pass over, written every 10 ms at `bytesPerSecond`.
void WriteFiller(Forwarder& forwarder, long bytesPerSecond, const std::atomic<bool>& stop) {
    const std::string line = "filler: chatter the launcher might print between its position lines ..........\n";
    const auto start = std::chrono::steady_clock::now();
    long long sent = 0;
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string batch;
        while (sent + static_cast<long long>(batch.size()) < static_cast<long long>(seconds * bytesPerSecond))
            batch += line;
        forwarder.Write(batch.data(), batch.size());
        sent += static_cast<long long>(batch.size());
    }
}

void WriteLog(const std::wstring& path, const std::vector<ProgressLine>& lines) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return;
    for (const auto& line : lines)
        std::fprintf(file, "%lld %d\n", line.counter, line.percent);
    std::fclose(file);
}

} // namespace

int wmain() {
    const std::wstring launcher = Environment(L"OMBRIVOX_TAP_LAUNCHER");
    if (launcher.empty()) {
        std::fprintf(stderr, "progress_tap: OMBRIVOX_TAP_LAUNCHER names no launcher\n");
        return 1;
    }
    const std::wstring logPath = Environment(L"OMBRIVOX_TAP_LOG");
    const long fillerRate = std::wcstol(Environment(L"OMBRIVOX_TAP_FILLER").c_str(), nullptr, 10);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 1024 * 1024)) {
        std::fprintf(stderr, "progress_tap: no pipe: %lu\n", GetLastError());
        return 1;
    }
    kavrel::ScopedHandle readEnd(read);
    kavrel::ScopedHandle writeEnd(write);
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + launcher + L"\"" + ArgumentsAfterProgram();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "progress_tap: cannot start the launcher: %lu\n", GetLastError());
        return 1;
    }
    kavrel::ScopedHandle process(info.hProcess);
    CloseHandle(info.hThread);
    // Our copy of the launcher's end would keep the pipe open after the launcher has ended.
    writeEnd.Reset();

    Forwarder forwarder(GetStdHandle(STD_OUTPUT_HANDLE));
    std::atomic<bool> stopFiller{false};
    std::thread filler;
    if (fillerRate > 0)
        filler = std::thread(WriteFiller, std::ref(forwarder), fillerRate, std::cref(stopFiller));

    std::vector<ProgressLine> lines;
    std::vector<char> buffer(64 * 1024);
    std::string pending;
    DWORD count = 0;
    while (ReadFile(readEnd.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) && count > 0) {
        LARGE_INTEGER arrived;
        QueryPerformanceCounter(&arrived);
        pending.append(buffer.data(), count);
        // Whole lines only, so filler never lands inside a position line.
        const size_t end = pending.rfind('\n');
        if (end == std::string::npos)
            continue;
        forwarder.Write(pending.data(), end + 1);
        for (size_t begin = 0; begin <= end;) {
            const size_t next = pending.find('\n', begin);
            const int percent = PercentOf(pending.substr(begin, next - begin));
            if (percent >= 0)
                lines.push_back({arrived.QuadPart, percent});
            begin = next + 1;
        }
        pending.erase(0, end + 1);
    }
    forwarder.Write(pending.data(), pending.size());
    stopFiller = true;
    if (filler.joinable())
        filler.join();

    WaitForSingleObject(process.Get(), INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.Get(), &exitCode);
    if (!logPath.empty())
        WriteLog(logPath, lines);
    return static_cast<int>(exitCode);
}
