#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "media/ffmpeg_owners.h"
#include "media/interface_input.h"
#include "media/media_error.h"
#include "media/media_reader.h"

// One inspected input file: the demuxer and one open decoder per audio stream, for as long as the object lives.
class input {
public:
    static constexpr int kMaxStreams = 32;

    input() = default;
    input(const input&) = delete;
    input& operator=(const input&) = delete;
    virtual ~input() { close(); }

    // True when the file opened and at least one audio stream was catalogued with its decoder open; otherwise error()
    // says why and nothing is held.
    virtual bool open(const std::wstring& path);
    void close();
    // Why the last open failed.
    const MediaError& error() const { return error_; }

    int stream_count() const { return stream_count_; }
    // The demuxer FFmpeg read the file with ("matroska,webm", "truehd", ...); empty while nothing is open.
    std::string format_name() const;
    // The file's size in bytes; 0 while nothing is open or when it cannot be told.
    uint64_t file_bytes() const;
    // Catalogued stream `index`, 0 being the first audio stream; null past stream_count().
    const interface_input* stream(int index) const;

private:
    bool Fail(MediaError failure);

    std::array<std::unique_ptr<interface_input>, kMaxStreams> stream_slots_;
    std::string file_name_; // UTF-8, which is what FFmpeg's file protocol expects on Windows
    MediaReader reader_;
    int stream_count_ = 0;
    MediaError error_;
};
