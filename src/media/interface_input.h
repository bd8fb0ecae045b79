#pragma once

#include "media/media_error.h"
#include "media/stream_info.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// One catalogued audio stream of an input, with its decoder open for as long as the object lives.
class interface_input {
public:
    interface_input() = default;
    interface_input(const interface_input&) = delete;
    interface_input& operator=(const interface_input&) = delete;

    virtual AVFormatContext* format_context() const = 0;
    virtual AVCodecContext* decoder_context() const = 0;
    virtual const AVCodec* decoder() const = 0;
    virtual const stream_info* info() const = 0;
    // Keeps why in error() and releases the decoder when it returns false.
    virtual bool open(AVStream* stream, AVFormatContext* format_context, int position) = 0;
    virtual const MediaError& error() const = 0;
    virtual ~interface_input() = default;
};
