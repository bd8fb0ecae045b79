/*
 * Opens the decoder for one audio stream and fills its stream_info: codec and profile text,
 * channel count, layout and its text, sample rate, duration and declared bit rate. Every failure
 * goes through Fail, which logs, keeps the error and frees the decoder context while decoder_ and
 * format_context_ stay set. The layout recorded is taken from the decoder context after a bare
 * channel count there was replaced by a default layout, so stream_info and the decoder agree.
 */
#include "media/streams.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/text.h"
#include "media/media_error.h"

namespace {

// The texts are made in buffers of this size before they are widened.
constexpr std::size_t kTextBytes = 256;

std::wstring WidenWhole(const char* text) {
    // The count passed includes the terminating zero.
    return widen_text(text, std::strlen(text) + 1);
}

} // namespace

bool streams::Fail(const wchar_t* message, const char* logLine) {
    error_ = LoggedMediaError(message, logLine);
    release_decoder();
    return false;
}

bool streams::open(AVStream* stream, AVFormatContext* format_context, int position) {
    format_context_ = format_context;
    // A codec id FFmpeg has no decoder for ends the opening here.
    decoder_ = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder_)
        return Fail(L"Failed to find decoder for stream!", "Failed to find decoder for stream\n");

    decoder_context_.reset(avcodec_alloc_context3(decoder_));
    if (!decoder_context_ || avcodec_parameters_to_context(decoder_context_.get(), stream->codecpar) < 0)
        return Fail(L"Failed to open decoder for stream!", "Failed to open decoder for stream\n");

    DictionaryPtr options;
    // Added only when no "threads" entry is already present; what avcodec_open2 leaves in
    // `options` is freed unread.
    av_dict_set(DictionaryArgument(options), "threads", "auto", AV_DICT_DONT_OVERWRITE);
    if (avcodec_open2(decoder_context_.get(), decoder_, DictionaryArgument(options)) < 0)
        return Fail(L"Failed to open decoder for stream!", "Failed to open decoder for stream\n");

    AVCodecContext* context = decoder_context_.get();
    char text[kTextBytes];
    const char* codecName = avcodec_get_name(context->codec_id);
    // The profile name is null when the profile is unknown, so the text is then the codec name
    // alone.
    if (const char* profileName = av_get_profile_name(context->codec, context->profile))
        std::snprintf(text, sizeof text, "%s %s", codecName, profileName);
    else
        std::snprintf(text, sizeof text, "%s", codecName);
    stream_info_.codec_text = WidenWhole(text);

    // The count is taken before the layout below is replaced; the default layout keeps the same
    // count.
    stream_info_.channels = context->ch_layout.nb_channels;
    stream_info_.channels_text = std::to_wstring(stream_info_.channels);

    // A bare channel count becomes FFmpeg's standard layout for it, where one exists.
    if (context->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = context->ch_layout.nb_channels;
        av_channel_layout_uninit(&context->ch_layout);
        av_channel_layout_default(&context->ch_layout, channels);
    }
    // Cleared first so a second open does not leak the previous copy.
    av_channel_layout_uninit(&stream_info_.ch_layout);
    if (av_channel_layout_copy(&stream_info_.ch_layout, &context->ch_layout) < 0)
        return Fail(L"Failed to open decoder for stream!", "Failed to open decoder for stream\n");
    // A failed description leaves layout_text empty rather than holding stale bytes.
    if (av_channel_layout_describe(&stream_info_.ch_layout, text, sizeof text) < 0)
        text[0] = '\0';
    stream_info_.layout_text = WidenWhole(text);

    stream_info_.sample_rate = context->sample_rate;
    // Elementary streams carry no duration of their own; the demuxer then estimates the file's from its bit rate.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        stream_info_.duration_seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (format_context->duration != AV_NOPTS_VALUE && format_context->duration > 0)
        stream_info_.duration_seconds = static_cast<double>(format_context->duration) / AV_TIME_BASE;
    // Set only when some duration was found.
    stream_info_.duration_from_bit_rate =
        stream_info_.duration_seconds > 0 && format_context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    // FFmpeg's TrueHD parser declares the stream's peak rate only for a constant-rate stream.
    stream_info_.bit_rate = stream->codecpar->bit_rate;

    stream_info_.position = position;
    return true;
}
