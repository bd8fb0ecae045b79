#include "media/input.h"

#include <windows.h>

#include <cstdint>

#include "framework/device_name.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "media/ffmpeg_libraries.h"
#include "media/report.h"
#include "media/streams.h"

namespace {

// Streams past this index are not looked at.
constexpr unsigned kLastStreamIndex = 32;

// Beyond the header: probing needs 5 MB, a transport stream's duration up to 32 MB; a parser that never finds a
// frame's end (zeros behind the first frames) would otherwise read a whole damaged file on the window thread.
constexpr int64_t kStreamInfoReadBudget = 32LL << 20;

} // namespace

const interface_input* input::stream(int index) const {
    if (index < 0 || index >= stream_count_)
        return nullptr;
    return stream_slots_[static_cast<std::size_t>(index)].get();
}

std::string input::format_name() const {
    return format_context_ && format_context_->iformat ? format_context_->iformat->name : "";
}

void input::close() {
    for (auto& slot : stream_slots_)
        slot.reset();
    stream_count_ = 0;
    format_context_.reset();
}

int input::StopPastReadLimit(void* opaque) {
    const auto* self = static_cast<const input*>(opaque);
    const AVFormatContext* context = self->format_context_.get();
    return context && context->pb && context->pb->bytes_read > self->read_limit_ ? 1 : 0;
}

bool input::Fail(const wchar_t* message, const char* logLine) {
    ReportMediaError(message, logLine);
    close();
    return false;
}

bool input::open(const std::wstring& path) {
    // A device opened as a file may never answer a read (a serial port under COM1.ac3).
    if (!kavrel::PathExists(path) || !kavrel::WindowsDeviceName(path).empty()) {
        ShowMediaError(L"Cannot open input file!", true);
        return false;
    }
    if (!LoadFFmpegLibraries())
        return false;
    file_name_ = ToUtf8(path);

    format_context_.reset(avformat_alloc_context());
    read_limit_ = INT64_MAX;
    if (format_context_)
        format_context_->interrupt_callback = {StopPastReadLimit, this};
    DictionaryPtr options;
    av_dict_set(DictionaryArgument(options), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    // On failure avformat_open_input frees the context and nulls the pointer it was given.
    AVFormatContext* context = format_context_.release();
    const int opened = context && !file_name_.empty()
                           ? avformat_open_input(&context, file_name_.c_str(), nullptr, DictionaryArgument(options))
                           : AVERROR(EINVAL);
    format_context_.reset(context);
    if (opened != 0)
        return Fail(L"Cannot open input file!", "Cannot open input file\n");

    av_dict_set(DictionaryArgument(options), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    if (const AVDictionaryEntry* left = av_dict_get(options.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
        av_log(nullptr, AV_LOG_FATAL, "Option %s not found.\n", left->key);
    options.reset();

    // The header (an MP4 index of long TrueHD can take tens of megabytes) is read whole; what follows is bounded.
    if (context->pb)
        read_limit_ = context->pb->bytes_read + kStreamInfoReadBudget;
    if (avformat_find_stream_info(context, nullptr) < 0)
        return Fail(L"Cannot find stream information!", "Cannot find stream information\n");
    av_dump_format(context, 0, file_name_.c_str(), 0);

    bool unreadableAudio = false;
    for (unsigned i = 0; i < context->nb_streams && i <= kLastStreamIndex && stream_count_ < kMaxStreams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // FFmpeg guesses a demuxer from the extension alone for an empty or foreign file and reports a stream it
        // found no parameters for; there is nothing to decode in it.
        if (stream->codecpar->ch_layout.nb_channels <= 0) {
            unreadableAudio = true;
            continue;
        }
        auto& slot = stream_slots_[static_cast<std::size_t>(stream_count_)];
        slot = std::make_unique<streams>();
        if (!slot->open(stream, context, stream_count_)) {
            close();
            return false;
        }
        ++stream_count_;
    }
    if (stream_count_ == 0 && unreadableAudio)
        return Fail(L"Cannot find stream information!", "Cannot find stream information\n");
    if (stream_count_ == 0)
        return Fail(L"Cannot find any audio stream!", "Cannot find any audio stream\n");
    return true;
}
