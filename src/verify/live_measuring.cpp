#include "verify/live_measuring.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/thread_object.h"
#include "verify/file_meters.h"
#include "verify/measuring_steps.h"
#include "verify/wav_layout.h"

namespace {

constexpr DWORD kPollMilliseconds = 20;
// Files that grow slowly (a launcher at real time) are looked at less often: each look opens every file again.
constexpr DWORD kIdleMilliseconds = 250;
constexpr uint64_t kBusyRoundBytes = 1 << 20;
constexpr DWORD kProgressMilliseconds = 50;
// While the launcher runs, its last bytes wait: a writer may end its file with chunks that hold no samples.
constexpr uint64_t kHeldBack = 64 << 10;
constexpr size_t kReadBytes = 1 << 20;
// A file is opened for no less than this: each opening costs Windows a handle and Wine a round trip to its server.
constexpr uint64_t kLeastRead = 256 << 10;
// One file may not hold the others up for longer than this in one round.
constexpr uint64_t kRoundBytes = 16 << 20;
// A header that does not reach its data within one read is not the launcher's.
constexpr size_t kLargestHeader = kReadBytes;

struct FileState {
    uint64_t size = 0;
    FILETIME written{};

    bool operator==(const FileState& other) const {
        return size == other.size && CompareFileTime(&written, &other.written) == 0;
    }
};

FileState StateOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {(static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, info.ftLastWriteTime};
}

// By name: Windows opens the file for its attributes only, which takes part in no share mode, so the launcher is
// neither refused by it nor refuses it; Wine answers it from a stat without a round trip to its server.
std::optional<FileState> StateOfPath(const std::wstring& path, DWORD& error) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(kavrel::LongPathForm(path).c_str(), GetFileExInfoStandard, &data)) {
        error = GetLastError();
        return std::nullopt;
    }
    return FileState{(static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, data.ftLastWriteTime};
}

std::optional<FileState> StateOfPath(const std::wstring& path) {
    DWORD error = ERROR_SUCCESS;
    return StateOfPath(path, error);
}

// The volume and the file's number on it: a file made anew under the same name has another.
using kavrel::FileIdentity;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool ReadAt(HANDLE file, uint64_t offset, unsigned char* buffer, size_t size, size_t& count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file, buffer, static_cast<DWORD>(size), &read, &at) && GetLastError() != ERROR_HANDLE_EOF)
        return false;
    count = read;
    return true;
}

// Read by the thread itself before it ends: Wine keeps no times for a thread that has ended.
double ThisThreadCpuSeconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

bool SameLayout(const WavLayout& a, const WavLayout& b) {
    return a.channels == b.channels && a.sampleRate == b.sampleRate && a.bytesPerSample == b.bytesPerSample &&
           a.blockAlign == b.blockAlign && a.dataOffset == b.dataOffset;
}

} // namespace

// One file the launcher writes, read as it grows: its header's format, then its samples by what its size says, since
// the sizes in a header being written are placeholders. It is opened for each round only, so that no handle of ours
// keeps a name the launcher deletes from going, or from being made anew, and only when its name shows a read's worth.
class FollowedFile {
public:
    FollowedFile(const MeasuringRows& measuringRows, size_t fileOfRows)
        : rows(measuringRows), index(fileOfRows), path(rows.files[index]), before(StateOfPath(path)) {}

    // Reads what the launcher has added, to the end of the samples once it has ended; the sample bytes read.
    uint64_t Poll(bool launcherEnded, std::vector<unsigned char>& buffer, const std::atomic<bool>& quit) {
        if (Settled())
            return 0;
        DWORD error = ERROR_SUCCESS;
        const std::optional<FileState> seen = StateOfPath(path, error);
        if (!seen)
            return Missing(launcherEnded, error);
        if (!launcherEnded && !WorthOpening(*seen))
            return 0;
        // Shared for writing and deleting, so the launcher's own opening, growing and removing is never refused;
        // GLib's writer shares its file for reading in turn.
        file.Reset(CreateFileW(kavrel::LongPathForm(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        const uint64_t read = file ? Step(launcherEnded, buffer, quit) : Missing(launcherEnded, GetLastError());
        file.Reset();
        return read;
    }

    bool Settled() const { return state == State::Done || state == State::Lost; }
    bool FollowedToEnd() const { return state == State::Done; }
    WhileWritten Fault() const { return fault; }
    MeteredFile Result() const { return MeteredFile::Of(*meters, static_cast<int>(layout.sampleRate), spans); }

private:
    enum class State { Waiting, Reading, Done, Lost };

    // Not opened while not yet the launcher's, or with too little beyond what is metered and held back; a file that
    // shrank is opened at once, to tell a truncated file from one made anew.
    bool WorthOpening(const FileState& seen) {
        if (state == State::Waiting)
            return !before || !(seen == *before);
        if (!meters || seen.size < largestSize)
            return true;
        largestSize = seen.size;
        return seen.size >= metered + kHeldBack + kLeastRead;
    }

    uint64_t Missing(bool launcherEnded, DWORD error) {
        if (state == State::Reading && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
            return Lose(WhileWritten::Deleted);
        if (launcherEnded)
            return Lose();
        return 0;
    }

    uint64_t Step(bool launcherEnded, std::vector<unsigned char>& buffer, const std::atomic<bool>& quit) {
        if (state == State::Waiting) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(file.Get(), &info))
                return Lose();
            // A file still as it was before the launcher started is not the launcher's yet.
            if (before && StateOf(info) == *before)
                return launcherEnded ? Lose() : 0;
            state = State::Reading;
            identity = IdentityOf(info);
        }
        LARGE_INTEGER length{};
        if (!GetFileSizeEx(file.Get(), &length))
            return Lose();
        const uint64_t size = static_cast<uint64_t>(length.QuadPart);
        if (size < largestSize)
            return Lose(SameFile() ? WhileWritten::Truncated : WhileWritten::Deleted);
        largestSize = size;
        if (!meters && !ReadHeader(size, launcherEnded, buffer))
            return 0;
        // A file number can change without a new file (FAT volumes renumber, ReFS's do not fit 64 bits): a new
        // number alone only has the file read again after the launcher; a name gone or a file that shrank is told.
        if (launcherEnded)
            return SameFile() ? ReadToEnd(size, buffer, quit) : Lose();
        return Meter(size > kHeldBack ? size - kHeldBack : 0, kRoundBytes, buffer, quit);
    }

    // Asked when the file becomes the launcher's, shrinks or ends, not at every look (Wine asks its mount manager for
    // the volume, a round trip to another process): a file made anew in between still differs at the end.
    bool SameFile() const {
        BY_HANDLE_FILE_INFORMATION info{};
        return GetFileInformationByHandle(file.Get(), &info) && IdentityOf(info) == identity;
    }

    bool ReadHeader(uint64_t size, bool launcherEnded, std::vector<unsigned char>& buffer) {
        size_t count = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, kLargestHeader));
        const WavLayoutRead read = ReadAt(file.Get(), 0, buffer.data(), want, count)
                                       ? ReadWavLayout(buffer.data(), count, layout)
                                       : WavLayoutRead::NotIntegerPcm;
        if (read == WavLayoutRead::NeedMore && !launcherEnded && count < kLargestHeader)
            return false;
        // FFmpeg's reader hands out whole blocks: with any other block the samples would be cut differently.
        if (read != WavLayoutRead::Read || layout.blockAlign != layout.FrameBytes()) {
            Lose();
            return false;
        }
        meters.emplace(layout.channels, layout.bytesPerSample, static_cast<int>(layout.sampleRate),
                       rows.report.stripSeconds);
        spans = OutputSpanTaker(rows, index, static_cast<int>(layout.sampleRate), layout.channels);
        metered = layout.dataOffset;
        return true;
    }

    // The header is final now: the samples end where it says, and what was read while it was not must lie before.
    uint64_t ReadToEnd(uint64_t size, std::vector<unsigned char>& buffer, const std::atomic<bool>& quit) {
        std::vector<unsigned char> header(static_cast<size_t>(layout.dataOffset));
        size_t count = 0;
        WavLayout final;
        if (!ReadAt(file.Get(), 0, header.data(), header.size(), count) ||
            ReadWavLayout(header.data(), count, final) != WavLayoutRead::Read || !SameLayout(final, layout))
            return Lose();
        const uint64_t frame = layout.FrameBytes();
        const uint64_t end = layout.dataOffset + (final.DataEnd(size) - layout.dataOffset) / frame * frame;
        if (metered > end)
            return Lose();
        const uint64_t read = Meter(end, UINT64_MAX, buffer, quit);
        if (metered != end)
            return Lose();
        state = State::Done;
        return read;
    }

    uint64_t Meter(uint64_t limit, uint64_t budget, std::vector<unsigned char>& buffer, const std::atomic<bool>& quit) {
        const uint64_t frame = layout.FrameBytes();
        uint64_t total = 0;
        while (!quit && total < budget && metered + frame <= limit) {
            uint64_t want = std::min<uint64_t>(limit - metered, buffer.size());
            want -= want % frame;
            size_t count = 0;
            if (!ReadAt(file.Get(), metered, buffer.data(), static_cast<size_t>(want), count))
                return total + Lose();
            count -= count % frame;
            if (count == 0)
                break;
            meters->Add(buffer.data(), count / frame);
            if (spans)
                TakeSpans(buffer.data(), count / frame);
            metered += count;
            total += count;
        }
        return total;
    }

    void TakeSpans(const unsigned char* data, size_t frames) {
        const uint64_t position = (metered - layout.dataOffset) / layout.FrameBytes();
        spans->AddIntegerPcm(data, frames, layout.bytesPerSample, static_cast<int64_t>(position));
        for (size_t channel = 0; channel < layout.channels; ++channel)
            if (const size_t row = RowOf(rows, index, channel); row != SIZE_MAX)
                rows.board->OutputReached(row, spans->Reached());
    }

    // Measuring reads the file after the launcher instead; the figures so far are dropped.
    uint64_t Lose(WhileWritten what = WhileWritten::Kept) {
        state = State::Lost;
        fault = what;
        file.Reset();
        spans.reset();
        // The input's reader no longer waits for this file's rows.
        for (size_t channel = 0; channel < (rows.rf64 ? rows.wavOrder.size() : 1); ++channel)
            if (const size_t row = RowOf(rows, index, channel); row != SIZE_MAX)
                rows.board->NotFollowed(row);
        return 0;
    }

    const MeasuringRows& rows;
    size_t index;
    std::wstring path;
    std::optional<FileState> before;
    kavrel::ScopedHandle file; // during a round only
    State state = State::Waiting;
    WhileWritten fault = WhileWritten::Kept;
    FileIdentity identity;
    uint64_t largestSize = 0;
    WavLayout layout;
    std::optional<FileMeters> meters;
    std::optional<SpanTaker> spans;
    uint64_t metered = 0;
};

// Follows every file of the job on one thread, a round over all of them at a time.
class FileFollower : public kavrel::ThreadObject {
public:
    FileFollower(const MeasuringRows& measuringRows, const std::atomic<bool>& quitFlag)
        : rows(measuringRows), quit(quitFlag), wake(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        for (size_t f = 0; f < rows.files.size(); ++f)
            files.emplace_back(rows, f);
    }

    uint32_t Run() override {
        try {
            Follow();
        } catch (const std::exception& exception) {
            error = exception.what();
        } catch (...) {
            error = "unknown exception";
        }
        rows.board->OutputsEnded();
        cpuSeconds = ThisThreadCpuSeconds();
        return 0;
    }

    void Wake() { SetEvent(wake.Get()); }
    void LauncherEnded() {
        ended = true;
        Wake();
    }

    std::vector<FollowedFile> files;
    std::atomic<uint64_t> bytesRead{0};
    std::string error;
    double cpuSeconds = 0;

private:
    // Without its event (Windows could not make one) the follower still paces itself, only without the early wake.
    void Pause(DWORD milliseconds) const {
        if (wake)
            WaitForSingleObject(wake.Get(), milliseconds);
        else
            Sleep(milliseconds);
    }

    void Follow() {
        std::vector<unsigned char> buffer(kReadBytes);
        while (!quit) {
            const bool launcherEnded = ended;
            uint64_t read = 0;
            bool settled = true;
            for (FollowedFile& file : files) {
                read += file.Poll(launcherEnded, buffer, quit);
                settled = settled && file.Settled();
            }
            bytesRead += read;
            if (launcherEnded && settled)
                return;
            // A round that found less than a round's worth has caught up: the next waits, rather than spend the
            // launcher's time opening files for a few bytes each. The launcher's end wakes it at once.
            if (read < kRoundBytes)
                Pause(read >= kBusyRoundBytes ? kPollMilliseconds : kIdleMilliseconds);
        }
    }

    const MeasuringRows& rows;
    const std::atomic<bool>& quit;
    std::atomic<bool> ended{false};
    kavrel::ScopedHandle wake;
};

// FFmpeg's decode of the input for the level comparison, or its length, while the launcher decodes the same.
class InputMeter : public kavrel::ThreadObject {
public:
    InputMeter(const MeasuringRows& measuringRows, std::wstring inputPath, const std::atomic<bool>& quitFlag)
        : rows(measuringRows), path(std::move(inputPath)), quit(quitFlag) {}

    uint32_t Run() override {
        try {
            const MeasuringProgress none;
            MeasuringProgressMeter meter(0, none, &bytesRead);
            figures = MeasureInput(rows, path, quit, meter);
        } catch (const std::exception& exception) {
            error = exception.what();
        } catch (...) {
            error = "unknown exception";
        }
        cpuSeconds = ThisThreadCpuSeconds();
        return 0;
    }

    std::optional<InputFigures> figures;
    std::atomic<uint64_t> bytesRead{0};
    std::string error;
    double cpuSeconds = 0;

private:
    const MeasuringRows& rows;
    std::wstring path;
    const std::atomic<bool>& quit;
};

LiveMeasuring::LiveMeasuring(MeasuringPlan measuringPlan)
    : plan(std::move(measuringPlan)), rows(std::make_unique<MeasuringRows>(RowsToMeasure(plan))),
      files(std::make_unique<FileFollower>(*rows, quit)),
      input(std::make_unique<InputMeter>(*rows, plan.inputPath, quit)) {
    if (!files->Start() || !input->Start()) {
        EndThreads();
        throw std::runtime_error("cannot start the measuring threads");
    }
    // Set here rather than by each thread, so that the launcher's end, told on this same thread, always comes after.
    // Below the launcher, which must never wait for measuring; the input's decode, the same work as the launcher's,
    // lowest of all.
    SetThreadPriority(files->Thread(), THREAD_PRIORITY_BELOW_NORMAL);
    SetThreadPriority(input->Thread(), THREAD_PRIORITY_LOWEST);
}

LiveMeasuring::~LiveMeasuring() {
    EndThreads();
}

void LiveMeasuring::EndThreads() {
    quit = true;
    AtNormalPriority();
    files->Wake();
    files->Join();
    input->Join();
}

// Once the launcher has ended the threads' rest is what the user waits for, and below normal a busy Windows would run
// it only when all else on the machine waits.
void LiveMeasuring::AtNormalPriority() {
    SetThreadPriority(files->Thread(), THREAD_PRIORITY_NORMAL);
    SetThreadPriority(input->Thread(), THREAD_PRIORITY_NORMAL);
}

void LiveMeasuring::LauncherEnded() {
    AtNormalPriority();
    files->LauncherEnded();
}

std::vector<int> LiveMeasuring::ThreadPriorities() const {
    return {GetThreadPriority(files->Thread()), GetThreadPriority(input->Thread())};
}

std::optional<VerificationReport> LiveMeasuring::Finish(const std::atomic<bool>& stop,
                                                        const MeasuringProgress& progress) {
    LauncherEnded();
    uint64_t total = FileBytes(plan.inputPath);
    for (const std::wstring& file : rows->files)
        total += FileBytes(file);
    MeasuringProgressMeter meter(total, progress);
    const HANDLE threads[] = {files->Thread(), input->Thread()};
    for (;;) {
        meter.Reading(files->bytesRead + input->bytesRead);
        if (stop) {
            EndThreads();
            return std::nullopt;
        }
        if (WaitForMultipleObjects(2, threads, TRUE, kProgressMilliseconds) != WAIT_TIMEOUT)
            break;
    }
    meter.FileEnded();
    cpu = {files->cpuSeconds, input->cpuSeconds};
    if (!files->error.empty() || !input->error.empty())
        throw std::runtime_error(files->error.empty() ? input->error : files->error);

    if (rows->rf64)
        rows->report.header = CheckRf64Header(plan);
    for (size_t f = 0; f < rows->files.size(); ++f) {
        const FollowedFile& file = files->files[f];
        if (file.FollowedToEnd()) {
            TakeFile(*rows, f, file.Result());
            ++followed;
        } else if (const auto metered = MeterPcmFile(*rows, f, stop, meter)) {
            TakeFile(*rows, f, *metered);
        }
        if (stop)
            return std::nullopt;
        // The RF64 file holds every row; otherwise row f is file f.
        for (size_t row = rows->rf64 ? 0 : f; row < (rows->rf64 ? rows->report.channels.size() : f + 1); ++row)
            rows->report.channels[row].whileWritten = file.Fault();
    }
    std::optional<InputFigures> figures = std::move(input->figures);
    if (!figures)
        figures = MeasureInput(*rows, plan.inputPath, stop, meter);
    if (!figures)
        return std::nullopt;
    Conclude(*rows, plan, *figures);
    return std::move(rows->report);
}
