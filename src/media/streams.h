/*
 * An interface_input that borrows the input's format context and owns the decoder context, keeping
 * the decoder and the stream_info that open fills.
 */
#pragma once

#include "media/ffmpeg_owners.h"
#include "media/interface_input.h"

class streams : public interface_input {
public:
    AVFormatContext* format_context() const override { return format_context_; }
    AVCodecContext* decoder_context() const override { return decoder_context_.get(); }
    const AVCodec* decoder() const override { return decoder_; }
    const stream_info* info() const override { return &stream_info_; }
    bool open(AVStream* stream, AVFormatContext* format_context, int position) override;
    const MediaError& error() const override { return error_; }

    /* Frees only the decoder context; decoder_, the info and the error stay readable. */
    void release_decoder() { decoder_context_.reset(); }

private:
    bool Fail(const wchar_t* message, const char* logLine);

    /* Borrowed from the input's reader, which must outlive this object. */
    AVFormatContext* format_context_ = nullptr;
    CodecContextPtr decoder_context_;
    const AVCodec* decoder_ = nullptr;
    stream_info stream_info_;
    MediaError error_;
};
