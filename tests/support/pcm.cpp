/*
 * Reads test output back from disk for assertions: `ReadAll` returns raw bytes, `DecodePcm`
 * decodes a file's first stream with FFmpeg into per-channel sample vectors scaled to full scale
 * 1.0, and `DominantTone` finds which fixture frequency a channel carries. Stream parameters give
 * codec, rate and mask; the first decoded frame then fixes the channel count and speaker order,
 * and every later frame appends to those channels.
 */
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
#include "media/ffmpeg_owners.h"

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD count = 0;
    // Stops at end of file, when a read returns zero bytes, or on a failed read.
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        bytes.append(buffer, count);
    CloseHandle(file);
    return bytes;
}

namespace {

// One decoded sample of any of FFmpeg's sample formats, full scale 1.0.
double SampleAt(const AVFrame& frame, int channel, int index) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* data = frame.extended_data[planar ? channel : 0];
    // Packed formats interleave channels in one plane; e.g. stereo packed, channel 1, index 3
    // reads element 3 * 2 + 1 = 7.
    const int at = planar ? index : index * frame.ch_layout.nb_channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
        // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0, which gives
        // the [-1, 1) range.
        return reinterpret_cast<const int16_t*>(data)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const int32_t*>(data)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(data)[at];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double*>(data)[at];
    default:
        ADD_FAILURE() << "unexpected decoded format " << frame.format;
        return 0;
    }
}

} // namespace

Pcm DecodePcm(const std::wstring& path, const std::vector<std::pair<const char*, const char*>>& options) {
    Pcm pcm;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, ToUtf8(path).c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << ToUtf8(path);
        return pcm;
    }
    const FormatContextPtr format(opened);
    // Fills codec parameters such as the sample rate and channel layout, which the header alone
    // may not carry.
    avformat_find_stream_info(format.get(), nullptr);
    const AVCodecParameters* parameters = format->streams[0]->codecpar;
    pcm.codec = parameters->codec_id;
    pcm.sampleRate = parameters->sample_rate;
    // A layout not in native order has no bit mask, so `mask` stays 0.
    if (parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        pcm.mask = parameters->ch_layout.u.mask;
    pcm.channels.resize(static_cast<size_t>(parameters->ch_layout.nb_channels));
    // The decoder is found from the stream's codec id and then takes the stream's parameters.
    const CodecContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id)));
    avcodec_parameters_to_context(decoder.get(), parameters);
    DictionaryPtr settings;
    for (const auto& [key, value] : options)
        av_dict_set(DictionaryArgument(settings), key, value, 0);
    // The options dictionary is passed to the decoder when it is opened.
    avcodec_open2(decoder.get(), decoder->codec, DictionaryArgument(settings));
    const PacketPtr packet(av_packet_alloc());
    const FramePtr frame(av_frame_alloc());
    // Takes every frame the decoder has ready; it is called after each packet and once more after
    // the flush.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            // The first frame's layout sets the channel count and speakers, since it can differ
            // from the stream parameters.
            if (pcm.speakers.empty()) {
                pcm.channels.resize(static_cast<size_t>(channels));
                for (int c = 0; c < channels; ++c)
                    pcm.speakers.push_back(
                        av_channel_layout_channel_from_index(&frame->ch_layout, static_cast<unsigned>(c)));
            }
            // Bounded by the channel count set from the first frame, so a later frame with more
            // channels adds nothing to the extra ones.
            for (int c = 0; c < channels && c < static_cast<int>(pcm.channels.size()); ++c)
                for (int i = 0; i < frame->nb_samples; ++i)
                    pcm.channels[static_cast<size_t>(c)].push_back(SampleAt(*frame, c, i));
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet flushes the decoder so frames it still holds come out in the final drain.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return pcm;
}

Pcm ReadPcm(const std::wstring& path) {
    return DecodePcm(path);
}

// The fixture tone (in Hz) that dominates a channel, or 0 for silence.
int DominantTone(const std::vector<double>& samples, int sampleRate) {
    const int tones[] = {60, 300, 500, 700, 1100, 1300};
    // One second from 0.25 s on, past the encoder's start-up.
    const size_t begin = static_cast<size_t>(sampleRate / 4);
    // At 48000 Hz this looks at samples 12000 to 59999, so fewer than 60000 samples give -1.
    const size_t count = static_cast<size_t>(sampleRate);
    if (samples.size() < begin + count)
        return -1;
    double best = 0;
    int dominant = 0;
    for (int tone : tones) {
        // Goertzel filter: each candidate tone's magnitude is measured over the window without a
        // full spectrum.
        const double w = 2 * 3.14159265358979 * tone / sampleRate;
        double s1 = 0, s2 = 0;
        for (size_t i = begin; i < begin + count; ++i) {
            const double s0 = samples[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Scaled by 2 / count, a full-scale sine reads about 1.0.
        const double amplitude = 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / count;
        if (amplitude > best) {
            best = amplitude;
            dominant = tone;
        }
    }
    // Below 0.01 of full scale every tone counts as absent and the channel reads as silence.
    return best > 0.01 ? dominant : 0;
}
