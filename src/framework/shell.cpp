#include "framework/shell.h"

#include <algorithm>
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

constexpr DWORD kPipeBytes = 1024 * 1024;
constexpr size_t kMarkerLimit = 5;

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

// Reads the child's output on a thread of its own as it comes, so a chatty child never waits on a full pipe.
class PipeReader : public ThreadObject {
public:
    explicit PipeReader(HANDLE readEnd) : pipe(readEnd) {}
    ~PipeReader() override { Join(); }

    uint32_t Run() override {
        std::vector<char> buffer(kPipeBytes);
        DWORD count = 0;
        while (ReadFile(pipe, buffer.data(), kPipeBytes, &count, nullptr) && count > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            bytes.append(buffer.data(), count);
        }
        return 0;
    }

    void AppendTo(std::string& target) {
        std::lock_guard<std::mutex> lock(mutex);
        // A swap keeps the reader's wait on the lock short however much has piled up.
        if (target.empty()) {
            target.swap(bytes);
            return;
        }
        target += bytes;
        bytes.clear();
    }

    bool Ended() const { return !threadHandle || WaitForSingleObject(threadHandle, 0) == WAIT_OBJECT_0; }

    // Only for a read that waits on descendants holding the pipe open after everything was taken.
    void Cancel() const {
        if (threadHandle)
            CancelSynchronousIo(threadHandle);
    }

    void Join() const {
        if (threadHandle)
            WaitForSingleObject(threadHandle, INFINITE);
    }

private:
    HANDLE pipe;
    std::mutex mutex;
    std::string bytes;
};

} // namespace

std::wstring DecodeChildOutput(const std::string& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    // Almost all launcher output is ASCII, which every code page reads alike.
    if (std::all_of(begin, end, [](unsigned char byte) { return byte < 0x80; }))
        return std::wstring(begin, end);
    std::wstring text = Convert(CP_UTF8, bytes);
    if (text.empty())
        text = Convert(CP_ACP, bytes);
    if (text.empty())
        text.assign(begin, end); // Latin-1 has a character for every byte, so even a stray byte stays visible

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
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outReadRaw = nullptr;
    HANDLE outWriteRaw = nullptr;
    if (!CreatePipe(&outReadRaw, &outWriteRaw, &inheritable, kPipeBytes))
        return GetLastError();
    ScopedHandle outRead(outReadRaw);
    ScopedHandle outWrite(outWriteRaw);
    HANDLE inReadRaw = nullptr;
    HANDLE inWriteRaw = nullptr;
    if (!CreatePipe(&inReadRaw, &inWriteRaw, &inheritable, 0))
        return GetLastError();
    ScopedHandle inRead(inReadRaw);
    ScopedHandle inWrite(inWriteRaw);
    // Only the child's ends may be inherited, or the child would hold the runner's ends open.
    SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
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
        std::string piece = pending.substr(pending.size() - held);
        piece.swap(pending);
        piece.resize(piece.size() - held);
        if (piece.empty())
            return;
        std::wstring text = DecodeChildOutput(piece);
        accumulated += text;
        // Pieces of five bytes or fewer are kept from the callback so none can pass for a marker.
        if (piece.size() > kMarkerLimit)
            callback(std::move(text), row);
    };

    PipeReader reader(outRead.Get());
    reader.Start();
    // Should a callback throw, the reader must not be left waiting on a child that runs on.
    struct EndOnUnwind {
        Shell& shell;
        PipeReader& reader;
        bool armed = true;
        ~EndOnUnwind() {
            if (!armed)
                return;
            shell.Terminate();
            reader.Cancel();
        }
    } endOnUnwind{*this, reader};
    ULONGLONG nextReport = GetTickCount64() + kPollMilliseconds;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= nextReport) {
            reader.AppendTo(pending);
            report(false);
            nextReport = now + kPollMilliseconds;
        }
        if (WaitForSingleObject(child.Get(), static_cast<DWORD>(nextReport - now)) != WAIT_TIMEOUT)
            break;
    }
    // Everything the child wrote is in the pipe by now; descendants that still hold it open are not waited for.
    while (!reader.Ended()) {
        DWORD available = 0;
        if (!PeekNamedPipe(outRead.Get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) {
            Terminate();
            reader.Cancel();
            reader.Join();
            break;
        }
        Sleep(1);
    }
    reader.Join();
    endOnUnwind.armed = false;
    reader.AppendTo(pending);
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
