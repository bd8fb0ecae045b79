#include "framework/shell.h"

#include <versionhelpers.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/handle.h"
#include "framework/text.h"

namespace kavrel {

namespace {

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

    // Only for a read that waits on descendants holding the pipe open; retried, as a cancel between two reads is lost.
    void CancelUntilEnded() const {
        while (!Join(Shell::kCancelRetryMilliseconds))
            CancelSynchronousIo(threadHandle);
    }

private:
    HANDLE pipe;
    std::mutex mutex;
    std::string bytes;
};

struct Pipes {
    ScopedHandle outRead;
    ScopedHandle outWrite;
    ScopedHandle inRead;
};

DWORD CreatePipes(Pipes& pipes) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, kPipeBytes))
        return GetLastError();
    pipes.outRead.Reset(read);
    pipes.outWrite.Reset(write);
    if (!CreatePipe(&read, &write, &inheritable, 0))
        return GetLastError();
    pipes.inRead.Reset(read);
    // Nothing is ever written to the launcher: with the write end gone at once, a read of its input ends at once.
    CloseHandle(write);
    // Only the child's ends may be inherited, or the child would hold the runner's end open.
    SetHandleInformation(pipes.outRead.Get(), HANDLE_FLAG_INHERIT, 0);
    return ERROR_SUCCESS;
}

// Kill-on-close: the job's end takes every process the child started with it.
ScopedHandle CreateKillOnCloseJob() {
    ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return job;
}

// The attribute list that restricts inheritance to `handles`, which must stay open while it is used.
class InheritOnly {
public:
    InheritOnly(HANDLE* handles, size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            error = GetLastError();
            return;
        }
        initialised = true;
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                       nullptr, nullptr))
            error = GetLastError();
    }
    ~InheritOnly() {
        if (initialised)
            DeleteProcThreadAttributeList(List());
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data()); }

    DWORD error = ERROR_SUCCESS;

private:
    std::vector<char> storage;
    bool initialised = false;
};

// Windows 7 puts most programs into a job (Explorer's compatibility assistant for programs it does not know, Task
// Scheduler, Run As), and there a process in a job cannot be put into a second one unless it left the first.
DWORD BreakawayFlag() {
    BOOL inJob = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) || !inJob)
        return 0;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr))
        return 0;
    return NeedsBreakaway(true, limits.BasicLimitInformation.LimitFlags, IsWindows8OrGreater())
               ? CREATE_BREAKAWAY_FROM_JOB
               : 0;
}

// Starts the child suspended, so nothing it starts can escape the job before it is in it. The child inherits its two
// pipe ends and nothing else the program has made inheritable.
DWORD StartSuspended(std::wstring& command, const Pipes& pipes, DWORD breakaway, PROCESS_INFORMATION& processInfo) {
    HANDLE inherited[] = {pipes.inRead.Get(), pipes.outWrite.Get()};
    InheritOnly inheritOnly(inherited, 2);
    // Standard output belongs to the console program's own output (its JSON): failures travel in the result only.
    if (inheritOnly.error != ERROR_SUCCESS)
        return inheritOnly.error;
    STARTUPINFOEXW startupInfo{};
    startupInfo.StartupInfo.cb = sizeof startupInfo;
    startupInfo.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startupInfo.StartupInfo.hStdInput = pipes.inRead.Get();
    startupInfo.StartupInfo.hStdOutput = pipes.outWrite.Get();
    startupInfo.StartupInfo.hStdError = pipes.outWrite.Get();
    startupInfo.lpAttributeList = inheritOnly.List();
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                           breakaway,
                       nullptr, nullptr, &startupInfo.StartupInfo, &processInfo))
        return ERROR_SUCCESS;
    return GetLastError();
}

// Hands the output on in pieces as it arrives, accumulating all of it.
class Reporter {
public:
    Reporter(const OutputCallback& callbackFunction, int rowNumber) : callback(callbackFunction), row(rowNumber) {}

    void Take(PipeReader& reader, bool final) {
        reader.AppendTo(pending);
        // A character split between two reads waits for its other bytes.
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
    }

    void Marker(const wchar_t* text) { callback(text, row); }
    std::wstring TakeAccumulated() { return std::move(accumulated); }

private:
    const OutputCallback& callback;
    int row;
    std::string pending;
    std::wstring accumulated;
};

// Reports what has come every polling interval until the child has ended.
void ReportUntilExit(HANDLE child, PipeReader& reader, Reporter& reporter) {
    ULONGLONG nextReport = GetTickCount64() + Shell::kPollMilliseconds;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= nextReport) {
            reporter.Take(reader, false);
            nextReport = now + Shell::kPollMilliseconds;
        }
        if (WaitForSingleObject(child, static_cast<DWORD>(nextReport - now)) != WAIT_TIMEOUT)
            return;
    }
}

} // namespace

bool NeedsBreakaway(bool inJob, DWORD limitFlags, bool jobsNest) {
    return inJob && !jobsNest && (limitFlags & JOB_OBJECT_LIMIT_BREAKAWAY_OK) &&
           !(limitFlags & JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK);
}

std::wstring DecodeChildOutput(const std::string& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    // Almost all launcher output is ASCII, which every code page reads alike.
    if (std::all_of(begin, end, [](unsigned char byte) { return byte < 0x80; }))
        return std::wstring(begin, end);
    if (auto text = WideFromBytes(CP_UTF8, bytes))
        return *text;
    if (auto text = WideFromBytes(CP_ACP, bytes))
        return *text;
    // Latin-1 has a character for every byte, so even a stray byte stays visible.
    return std::wstring(begin, end);
}

ShellCalls Shell::systemCalls;

void Shell::Terminate() {
    std::lock_guard<std::mutex> lock(mutex);
    terminateRequested = true;
    if (job)
        TerminateJobObject(job, 1);
    if (process && !processInJob)
        TerminateProcess(process, 1);
}

void Shell::Adopt(HANDLE newJob, HANDLE child) {
    std::lock_guard<std::mutex> lock(mutex);
    job = newJob;
    process = child;
    processInJob = job && AssignProcessToJobObject(job, process);
    if (terminateRequested)
        TerminateProcess(process, 1);
}

void Shell::Forget() {
    std::lock_guard<std::mutex> lock(mutex);
    job = nullptr;
    process = nullptr;
}

ShellRun Shell::Execute(std::wstring command, const OutputCallback& callback, int row, std::wstring& output) {
    ShellRun run;
    Pipes pipes;
    if ((run.startError = CreatePipes(pipes)) != ERROR_SUCCESS)
        return run;
    ScopedHandle newJob = containInJob ? CreateKillOnCloseJob() : ScopedHandle();
    PROCESS_INFORMATION processInfo{};
    if ((run.startError = StartSuspended(command, pipes, newJob ? BreakawayFlag() : 0, processInfo)) != ERROR_SUCCESS)
        return run;
    // The child's ends must close here, or the pipe never reports the end of the child's output.
    pipes.outWrite.Reset();
    pipes.inRead.Reset();
    ScopedHandle child(processInfo.hProcess);
    ScopedHandle childThread(processInfo.hThread);
    // Terminate() must never see the handles after they are closed, however this call ends.
    struct ForgetOnExit {
        Shell& shell;
        ~ForgetOnExit() { shell.Forget(); }
    } forget{*this};
    Adopt(newJob.Get(), child.Get());
    if (systemCalls.resumeThread(childThread.Get()) == static_cast<DWORD>(-1)) {
        // A child that never runs would be waited for forever.
        run.startError = GetLastError();
        Terminate();
        WaitForSingleObject(child.Get(), INFINITE);
        return run;
    }
    childThread.Reset();

    Reporter reporter(callback, row);
    PipeReader reader(pipes.outRead.Get());
    if (!reader.Start()) {
        // Nobody would drain the pipe, and the launcher would stop for good once it is full.
        run.startError = GetLastError();
        Terminate();
        WaitForSingleObject(child.Get(), INFINITE);
        return run;
    }
    // Should a callback throw, the reader must not be left waiting on a child that runs on.
    struct EndOnUnwind {
        Shell& shell;
        PipeReader& reader;
        bool armed = true;
        ~EndOnUnwind() {
            if (!armed)
                return;
            shell.Terminate();
            reader.CancelUntilEnded();
        }
    } endOnUnwind{*this, reader};
    ReportUntilExit(child.Get(), reader, reporter);
    // Never a peek beside the pending read: Windows serialises I/O on a synchronous handle (Wine does not).
    if (!reader.Join(kPollMilliseconds)) {
        // Descendants hold the pipe: the job's end takes them; outside one they run on and only a cancel ends the read.
        Terminate();
        reader.CancelUntilEnded();
    }
    endOnUnwind.armed = false;
    reporter.Take(reader, true);

    reporter.Marker(L"100");
    WaitForSingleObject(child.Get(), INFINITE);
    if (!systemCalls.getExitCodeProcess(child.Get(), &run.exitCode))
        run.exitError = GetLastError();
    Forget();
    child.Reset();
    reporter.Marker(L"OK");
    output = reporter.TakeAccumulated();
    return run;
}

} // namespace kavrel
