/*
 * Opens media files through FFmpeg under a read bound and a stop flag, both enforced by Interrupt,
 * which FFmpeg calls during its reads with the reader as the opaque pointer. OpenFile installs the
 * callback before opening with the bound lifted; FindStreams sets the bound only around the
 * probing call and lifts it again. FirstAudioStream uses the same index limit as input::open.
 */
#include "media/media_reader.h"

#include "framework/text.h"

int FirstAudioStream(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams && i <= kLastStreamIndex; ++i) {
        const AVCodecParameters& parameters = *format.streams[i]->codecpar;
        if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && parameters.ch_layout.nb_channels > 0)
            return static_cast<int>(i);
    }
    return -1;
}

int MediaReader::Interrupt(void* opaque) {
    const auto* self = static_cast<const MediaReader*>(opaque);
    if (self->Stopped())
        return 1;
    const AVFormatContext* context = self->format.get();
    // With readLimit at INT64_MAX this test never stops a read, so only the stop flag ends the
    // opening.
    return context && context->pb && context->pb->bytes_read > self->readLimit ? 1 : 0;
}

int64_t MediaReader::BytesRead() const {
    return format && format->pb ? format->pb->bytes_read : 0;
}

int MediaReader::OpenFile(const std::string& utf8Name, DictionaryPtr& options) {
    format.reset();
    // The header is read without a bound; only FindStreams sets one.
    readLimit = INT64_MAX;
    if (utf8Name.empty())
        return AVERROR(EINVAL);
    if (Stopped())
        return AVERROR_EXIT;
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return AVERROR(ENOMEM);
    // Set before avformat_open_input so that the opening's own reads can be stopped.
    context->interrupt_callback = {Interrupt, this};
    av_dict_set(DictionaryArgument(options), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    // On failure avformat_open_input frees the context and nulls the pointer it was given.
    const int opened = avformat_open_input(&context, utf8Name.c_str(), nullptr, DictionaryArgument(options));
    // Takes ownership even when the failed open left the pointer null; the reset below then holds
    // nothing.
    format.reset(context);
    // A null value removes the entry, so a demuxer that ignored scan_all_pmts leaves only the
    // caller's own leftovers.
    av_dict_set(DictionaryArgument(options), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    if (opened < 0)
        format.reset();
    return opened;
}

int MediaReader::OpenFile(const std::wstring& path, DictionaryPtr& options) {
    // UTF-8 is what FFmpeg's file protocol takes on Windows.
    return OpenFile(ToUtf8(path), options);
}

int MediaReader::FindStreams() {
    if (!format)
        return AVERROR(EINVAL);
    // The header (an MP4 index of long TrueHD can take tens of megabytes) is read whole; what follows is bounded.
    if (format->pb)
        readLimit = format->pb->bytes_read + kStreamInfoReadBudget;
    const int found = avformat_find_stream_info(format.get(), nullptr);
    readLimit = INT64_MAX;
    return found;
}

int MediaReader::Open(const std::wstring& path) {
    DictionaryPtr options;
    const int opened = OpenFile(path, options);
    return opened < 0 ? opened : FindStreams();
}
