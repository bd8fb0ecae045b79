#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

// What the catalogue records for one audio stream; the texts stay empty until the stream has been opened.
struct stream_info {
    AVChannelLayout ch_layout{};
    int channels = 0;
    int position = 0;
    int sample_rate = 0;
    double duration_seconds = 0;         // the demuxer's estimate; 0 when it has none
    bool duration_from_bit_rate = false; // the demuxer divided the file's size by bit_rate
    int64_t bit_rate = 0;                // the rate the stream declares; 0 when none
    std::wstring codec_text;
    std::wstring layout_text;
    std::wstring channels_text;

    stream_info() = default;
    stream_info(const stream_info&) = delete;
    stream_info& operator=(const stream_info&) = delete;
    ~stream_info() { av_channel_layout_uninit(&ch_layout); }

    // The layout's speaker mask; 0 for a bare channel count.
    std::uint64_t channel_mask() const { return av_channel_layout_subset(&ch_layout, UINT64_MAX); }
};
