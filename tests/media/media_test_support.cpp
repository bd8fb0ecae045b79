/*
 * Helpers shared by the media tests. They build fixture paths, capture FFmpeg's error-level log
 * lines through a process-wide callback, and count the heap bytes in use across the process's
 * heaps. FFmpegErrorLog installs the callback on construction and restores FFmpeg's default on
 * destruction, and all instances share one line list, so only one should live at a time.
 */
#include "media/media_test_support.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

std::wstring FixturePath(const std::wstring& name) {
    // The fixtures folder comes in with forward slashes under a Z: drive and is turned into a
    // Windows path.
    std::wstring path = L"Z:" OMBRIVOX_FIXTURES L"/" + name;
    for (auto& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    return path;
}

namespace {

std::vector<std::string> errorLines;

void Collect(void*, int level, const char* format, va_list args) {
    // Lower levels are more severe, so only error and worse are kept.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    // Longer lines are cut to fit the 1024-byte buffer.
    std::vsnprintf(line, sizeof line, format, args);
    errorLines.emplace_back(line);
}

} // namespace

FFmpegErrorLog::FFmpegErrorLog() {
    // Clears the shared list so that lines() shows only this instance's messages.
    errorLines.clear();
    av_log_set_callback(Collect);
}

FFmpegErrorLog::~FFmpegErrorLog() {
    av_log_set_callback(av_log_default_callback);
}

const std::vector<std::string>& FFmpegErrorLog::lines() const {
    return errorLines;
}

std::size_t HeapBytesInUse() {
    std::vector<HANDLE> heaps(256);
    // GetProcessHeaps returns the total heap count, which can exceed the 256 slots, hence the
    // bound on i below.
    const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    std::size_t total = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        // Locking keeps other threads from changing the heap during the walk. A heap that cannot
        // be locked is skipped.
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry)) {
            // Busy entries are allocated blocks, and only their data sizes are summed.
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}
