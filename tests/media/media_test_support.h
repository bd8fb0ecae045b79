#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The folder the fixture script filled, as Wine sees it.
std::wstring FixturePath(const std::wstring& name);

// Collects what FFmpeg logs at error level or worse while it lives.
class FFmpegErrorLog {
public:
    FFmpegErrorLog();
    ~FFmpegErrorLog();
    FFmpegErrorLog(const FFmpegErrorLog&) = delete;
    FFmpegErrorLog& operator=(const FFmpegErrorLog&) = delete;

    const std::vector<std::string>& lines() const;
};

// Bytes in use in every heap of the process, which is where FFmpeg's and the C runtime's allocations live.
std::size_t HeapBytesInUse();
