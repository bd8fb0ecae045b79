#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

struct FormatContextCloser {
    // avformat_close_input also frees a context that was allocated but never opened.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFreer>;

// FFmpeg's option calls take AVDictionary** and may replace or free the dictionary; this hands them the raw
// pointer and takes back whatever they leave.
class DictionaryArgument {
public:
    explicit DictionaryArgument(DictionaryPtr& target) : owner(target), raw(target.release()) {}
    ~DictionaryArgument() { owner.reset(raw); }
    DictionaryArgument(const DictionaryArgument&) = delete;
    DictionaryArgument& operator=(const DictionaryArgument&) = delete;
    operator AVDictionary**() { return &raw; }

private:
    DictionaryPtr& owner;
    AVDictionary* raw;
};
