#include "framework/shell.h"

#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

namespace kavrel {

namespace {

class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : value(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ScopedHandle(ScopedHandle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        Reset(std::exchange(other.value, nullptr));
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() { Reset(); }

    HANDLE Get() const { return value; }
    explicit operator bool() const { return value != nullptr; }
    void Reset(HANDLE handle = nullptr) {
        if (value)
            CloseHandle(value);
        value = handle;
    }

private:
    HANDLE value = nullptr;
};

constexpr DWORD kPipeBytes = 64 * 1024;
constexpr size_t kMarkerLimit = 5;

std::atomic<unsigned> pipeCounter{0};

// Trailing bytes that start a UTF-8 sequence the next read completes; they wait for it.
size_t IncompleteUtf8Tail(const std::string& bytes) {
    const size_t size = bytes.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

std::wstring Convert(UINT codePage, const std::string& bytes) {
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), length);
    return text;
}

// The overlapped read end lets the runner take output as it comes, so a chatty child never waits on a full pipe.
class OutputPipe {
public:
    bool Create(ScopedHandle& childEnd) {
        wchar_t name[96];
        std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\kavrel-shell-%lu-%u", GetCurrentProcessId(),
                      pipeCounter.fetch_add(1));
        readEnd.Reset(CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, kPipeBytes, kPipeBytes, 0, nullptr));
        if (!readEnd)
            return false;
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        childEnd.Reset(
            CreateFileW(name, GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        buffer.resize(kPipeBytes);
        return childEnd && event;
    }

    HANDLE Event() const { return event.Get(); }
    bool Open() const { return open; }

    void StartRead() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.Get();
        if (!ReadFile(readEnd.Get(), buffer.data(), kPipeBytes, nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            open = false;
            return;
        }
        open = true;
    }

    // Takes a finished read into `bytes` and starts the next one.
    void Collect(std::string& bytes) {
        DWORD count = 0;
        if (!GetOverlappedResult(readEnd.Get(), &overlapped, &count, FALSE)) {
            if (GetLastError() != ERROR_IO_INCOMPLETE)
                open = false;
            return;
        }
        bytes.append(buffer.data(), count);
        StartRead();
    }

    // After the child has ended: everything still in the pipe, without waiting for descendants that hold it open.
    void Drain(std::string& bytes) {
        while (open) {
            if (WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0) {
                Collect(bytes);
                continue;
            }
            DWORD available = 0;
            if (!PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &available, nullptr) || available == 0)
                break;
            WaitForSingleObject(event.Get(), 50);
        }
        if (!open)
            return;
        CancelIo(readEnd.Get());
        DWORD count = 0;
        if (GetOverlappedResult(readEnd.Get(), &overlapped, &count, TRUE))
            bytes.append(buffer.data(), count);
        open = false;
    }

private:
    ScopedHandle readEnd;
    ScopedHandle event;
    OVERLAPPED overlapped{};
    std::vector<char> buffer;
    bool open = false;
};

} // namespace

std::wstring DecodeChildOutput(const std::string& bytes) {
    if (bytes.empty())
        return {};
    std::wstring text = Convert(CP_UTF8, bytes);
    if (text.empty())
        text = Convert(CP_ACP, bytes);
    if (text.empty()) {
        // Latin-1 has a character for every byte, so even a stray byte stays visible.
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        text.assign(begin, begin + bytes.size());
    }
    return text;
}

void Shell::Terminate() {
    std::lock_guard<std::mutex> lock(mutex);
    terminateRequested = true;
    if (job)
        TerminateJobObject(job, 1);
    if (process && !processInJob)
        TerminateProcess(process, 1);
}

DWORD Shell::Execute(std::wstring command, const OutputCallback& callback, int row, std::wstring& output) {
    OutputPipe pipe;
    ScopedHandle outWrite;
    if (!pipe.Create(outWrite))
        return GetLastError();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inReadRaw = nullptr;
    HANDLE inWriteRaw = nullptr;
    if (!CreatePipe(&inReadRaw, &inWriteRaw, &inheritable, 0))
        return GetLastError();
    ScopedHandle inRead(inReadRaw);
    ScopedHandle inWrite(inWriteRaw);
    SetHandleInformation(inWrite.Get(), HANDLE_FLAG_INHERIT, 0);

    // Kill-on-close: the job's end takes every process the child started with it.
    ScopedHandle newJob(CreateJobObjectW(nullptr, nullptr));
    if (newJob) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(newJob.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof startupInfo;
    startupInfo.dwFlags = STARTF_USESTDHANDLES;
    startupInfo.hStdInput = inRead.Get();
    startupInfo.hStdOutput = outWrite.Get();
    startupInfo.hStdError = outWrite.Get();
    PROCESS_INFORMATION processInfo{};
    // Suspended until it is in the job, so nothing it starts can escape.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, nullptr, &startupInfo,
                        &processInfo)) {
        const DWORD error = GetLastError();
        std::printf("CreateProcess failed. error=%lu\n", error);
        return error;
    }
    // The child's ends must close here, or the pipe never reports the end of the child's output.
    outWrite.Reset();
    inRead.Reset();
    ScopedHandle child(processInfo.hProcess);
    ScopedHandle childThread(processInfo.hThread);
    // Terminate() must never see the handles after they are closed, however this call ends.
    struct Forget {
        Shell& shell;
        ~Forget() {
            std::lock_guard<std::mutex> lock(shell.mutex);
            shell.job = nullptr;
            shell.process = nullptr;
        }
    } forget{*this};
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = newJob.Get();
        process = child.Get();
        processInJob = job && AssignProcessToJobObject(job, process);
        if (terminateRequested)
            TerminateProcess(process, 1);
    }
    ResumeThread(childThread.Get());
    childThread.Reset();

    std::wstring accumulated;
    std::string pending;
    const auto report = [&](bool final) {
        const size_t held = final ? 0 : IncompleteUtf8Tail(pending);
        std::string piece = pending.substr(0, pending.size() - held);
        pending.erase(0, piece.size());
        if (piece.empty())
            return;
        std::wstring text = DecodeChildOutput(piece);
        accumulated += text;
        // Pieces of five bytes or fewer are kept from the callback so none can pass for a marker.
        if (piece.size() > kMarkerLimit)
            callback(std::move(text), row);
    };

    pipe.StartRead();
    ULONGLONG nextReport = GetTickCount64() + kPollMilliseconds;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= nextReport) {
            report(false);
            nextReport = now + kPollMilliseconds;
        }
        const HANDLE waits[2] = {child.Get(), pipe.Event()};
        const DWORD result =
            WaitForMultipleObjects(pipe.Open() ? 2 : 1, waits, FALSE, static_cast<DWORD>(nextReport - now));
        if (result == WAIT_OBJECT_0 + 1) {
            pipe.Collect(pending);
            continue;
        }
        if (result != WAIT_TIMEOUT)
            break;
    }
    pipe.Drain(pending);
    report(true);

    callback(L"100", row);
    WaitForSingleObject(child.Get(), INFINITE);
    {
        std::lock_guard<std::mutex> lock(mutex);
        process = nullptr;
    }
    child.Reset();
    callback(L"OK", row);
    output = std::move(accumulated);
    return ERROR_SUCCESS;
}

} // namespace kavrel
