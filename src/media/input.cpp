/*
 * Opens one file as an input and catalogues its audio streams. open first asks the system whether
 * the path names a readable file, then loads the FFmpeg libraries, has the MediaReader open the
 * file and find its streams, and gives each audio stream with channels its own streams object with
 * an open decoder, filling slots in order. Every failure goes through Fail, which keeps the
 * MediaError and closes everything, so after a false return no stream or demuxer is held.
 * format_name and file_bytes read the reader's current context and answer empty or 0 when none is
 * open.
 */
#include "media/input.h"

#include <windows.h>

#include <cstdint>
#include <utility>

#include "framework/device_name.h"
#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "media/ffmpeg_libraries.h"
#include "media/media_error.h"
#include "media/media_reader.h"
#include "media/streams.h"

namespace {

// Why `path` cannot be read as an input, in the system's words; empty when it can be opened for reading.
std::wstring WhyNotReadable(const std::wstring& path) {
    // Checked before any file call, since the calls below would reach the device rather than a
    // file.
    if (const std::wstring device = kavrel::WindowsDeviceName(path); !device.empty())
        return L"\"" + device + L"\" is the name of a device on Windows, not of a file.";
    const std::wstring longPath = kavrel::LongPathForm(path);
    // Attributes are read first so that a missing path and a folder are told apart from a file
    // that only refuses to open.
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kavrel::SystemErrorText(GetLastError(), path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return L"\"" + kavrel::NameOf(path) + L"\" is a folder, not a file.";
    // Only whether the open succeeds matters; every sharing mode is allowed so a file another
    // program holds for writing or deleting still counts as readable.
    const kavrel::ScopedHandle file(CreateFileW(longPath.c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? std::wstring() : kavrel::SystemErrorText(GetLastError(), path);
}

} // namespace

const interface_input* input::stream(int index) const {
    // Slots past stream_count_ are empty, and an index out of range never touches the array.
    if (index < 0 || index >= stream_count_)
        return nullptr;
    return stream_slots_[static_cast<std::size_t>(index)].get();
}

std::string input::format_name() const {
    const AVFormatContext* context = reader_.Format();
    return context && context->iformat ? context->iformat->name : "";
}

uint64_t input::file_bytes() const {
    const AVFormatContext* context = reader_.Format();
    // avio_size gives a negative error code or 0 when the size cannot be told; both become 0.
    const int64_t size = context && context->pb ? avio_size(context->pb) : 0;
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

void input::close() {
    // The streams go before the reader because each holds a raw pointer to the reader's format
    // context.
    for (auto& slot : stream_slots_)
        slot.reset();
    stream_count_ = 0;
    reader_.Close();
}

bool input::Fail(MediaError failure) {
    error_ = std::move(failure);
    close();
    return false;
}

bool input::open(const std::wstring& path) {
    // A device opened as a file may never answer a read (a serial port under COM1.ac3).
    error_ = {};
    if (std::wstring reason = WhyNotReadable(path); !reason.empty())
        return Fail({L"Cannot open input file!", true, std::move(reason)});
    // Loaded only after the path checks pass, so an unreadable path is reported without FFmpeg; on
    // failure the MediaError names the DLL.
    if (MediaError failure; !LoadFFmpegLibraries(failure))
        return Fail(std::move(failure));
    file_name_ = ToUtf8(path);

    DictionaryPtr options;
    // OpenFile removes its own scan_all_pmts entry afterwards, so anything still in `options` is
    // an option FFmpeg did not use.
    if (const int opened = reader_.OpenFile(file_name_, options); opened != 0) {
        MediaError failure = LoggedMediaError(L"Cannot open input file!", "Cannot open input file\n");
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, text, sizeof text);
        failure.reason = NarrowToWide(text) + L".";
        return Fail(std::move(failure));
    }
    // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry; the first leftover is only logged
    // and opening goes on.
    if (const AVDictionaryEntry* left = av_dict_get(options.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
        av_log(nullptr, AV_LOG_FATAL, "Option %s not found.\n", left->key);
    options.reset();

    if (reader_.FindStreams() < 0)
        return Fail(LoggedMediaError(L"Cannot find stream information!", "Cannot find stream information\n"));
    AVFormatContext* context = reader_.Format();
    av_dump_format(context, 0, file_name_.c_str(), 0);

    bool unreadableAudio = false;
    // Bounded both by container index and by slots: a file with 40 audio streams catalogues the
    // first 32, and `stream_count_` rather than `i` becomes the stream's position.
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
        // The failed object stays in its slot only until Fail's close resets every slot.
        if (!slot->open(stream, context, stream_count_))
            return Fail(slot->error());
        ++stream_count_;
    }
    // No catalogued stream: audio without channels is reported as missing stream information, no
    // audio at all as no audio stream.
    if (stream_count_ == 0 && unreadableAudio)
        return Fail(LoggedMediaError(L"Cannot find stream information!", "Cannot find stream information\n"));
    if (stream_count_ == 0)
        return Fail(LoggedMediaError(L"Cannot find any audio stream!", "Cannot find any audio stream\n"));
    return true;
}
