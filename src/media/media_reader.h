#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "media/ffmpeg_owners.h"

// Streams past this index are not looked at: the first audio stream is found among the first 33.
constexpr unsigned kLastStreamIndex = 32;

// The one rule for "the input's first audio stream", which inspection describes, extraction takes out and measuring
// compares against: the first audio stream, within kLastStreamIndex, whose channels FFmpeg found. -1 when none.
int FirstAudioStream(const AVFormatContext& format);

// Opens and reads a media file the one way the program does: transport streams scanned for all their programs,
// stream probing bounded to kStreamInfoReadBudget past the header, and every read ended by the stop flag. Not
// movable: FFmpeg's interrupt callback holds its address.
class MediaReader {
public:
    // Beyond the header: probing needs 5 MB, a transport stream's duration up to 32 MB; a parser that never finds a
    // frame's end (zeros behind the first frames) would otherwise read a whole damaged file.
    static constexpr int64_t kStreamInfoReadBudget = 32LL << 20;

    // `stop` may be null (inspection on the window thread); otherwise it must outlive the reader.
    explicit MediaReader(const std::atomic<bool>* stop = nullptr) : stopFlag(stop) {}
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // avformat_open_input with "scan_all_pmts" = "1" added to `options` (what is left of them stays there for the
    // caller to look at); FFmpeg's error code, 0 when open.
    int OpenFile(const std::string& utf8Name, DictionaryPtr& options);
    int OpenFile(const std::wstring& path, DictionaryPtr& options);
    // avformat_find_stream_info within the probing bound; FFmpeg's error code, >= 0 when found.
    int FindStreams();
    // OpenFile without options, then FindStreams.
    int Open(const std::wstring& path);

    AVFormatContext* Format() const { return format.get(); }
    void Close() { format.reset(); }
    // The stop flag was set: reads end with AVERROR_EXIT and the caller should give up.
    bool Stopped() const { return stopFlag && stopFlag->load(); }
    // Bytes the demuxer has read so far, for progress.
    int64_t BytesRead() const;

private:
    static int Interrupt(void* opaque);

    const std::atomic<bool>* stopFlag;
    FormatContextPtr format;
    int64_t readLimit = INT64_MAX;
};
