#include "support/pcm.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "framework/text.h"

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        bytes.append(buffer, count);
    CloseHandle(file);
    return bytes;
}

Pcm ReadPcm(const std::wstring& path) {
    Pcm pcm;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, ToUtf8(path).c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << ToUtf8(path);
        return pcm;
    }
    avformat_find_stream_info(format, nullptr);
    const AVCodecParameters* parameters = format->streams[0]->codecpar;
    pcm.codec = parameters->codec_id;
    pcm.sampleRate = parameters->sample_rate;
    if (parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        pcm.mask = parameters->ch_layout.u.mask;
    pcm.channels.resize(static_cast<size_t>(parameters->ch_layout.nb_channels));
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    avcodec_parameters_to_context(decoder, parameters);
    avcodec_open2(decoder, decoder->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const bool s16 = frame->format == AV_SAMPLE_FMT_S16;
            for (int i = 0; i < frame->nb_samples; ++i)
                for (size_t c = 0; c < pcm.channels.size(); ++c) {
                    const size_t at = static_cast<size_t>(i) * pcm.channels.size() + c;
                    pcm.channels[c].push_back(s16 ? reinterpret_cast<const int16_t*>(frame->data[0])[at] / 32768.0
                                                  : reinterpret_cast<const int32_t*>(frame->data[0])[at] /
                                                        2147483648.0);
                }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return pcm;
}

// The fixture tone (in Hz) that dominates a channel, or 0 for silence.
int DominantTone(const std::vector<double>& samples, int sampleRate) {
    const int tones[] = {60, 300, 500, 700, 1100, 1300};
    // One second from 0.25 s on, past the encoder's start-up.
    const size_t begin = static_cast<size_t>(sampleRate / 4);
    const size_t count = static_cast<size_t>(sampleRate);
    if (samples.size() < begin + count)
        return -1;
    double best = 0;
    int dominant = 0;
    for (int tone : tones) {
        const double w = 2 * 3.14159265358979 * tone / sampleRate;
        double s1 = 0, s2 = 0;
        for (size_t i = begin; i < begin + count; ++i) {
            const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double amplitude = 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / count;
        if (amplitude > best) {
            best = amplitude;
            dominant = tone;
        }
    }
    return best > 0.01 ? dominant : 0;
}
