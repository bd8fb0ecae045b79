/*
 * Copies the packets of an input's first audio stream, unchanged, into a temporary elementary
 * file. ExtractFirstAudioStream owns the file and passes it to ExtractInto. ExtractInto opens the
 * input through MediaReader, finds the stream and its codec, and creates the file only once the
 * codec has an extension. It then streams the packets through BufferedWriter, reporting whole
 * percents. On any outcome but Extracted, the wrapper deletes the file, or records its path and
 * error when it cannot.
 */
#include "media/extraction.h"

#include <vector>

#include "framework/text.h"
#include "media/container.h"
#include "media/ffmpeg_owners.h"
#include "media/media_reader.h"

namespace {

// Access units of TrueHD are a few dozen bytes each: one write per packet would cost a system call per 40 bytes.
constexpr size_t kWriteBufferBytes = 1 << 20;

// Collects packets and writes them in large pieces.
class BufferedWriter {
public:
    explicit BufferedWriter(HANDLE target) : file(target) { buffer.reserve(kWriteBufferBytes); }

    // Flushes first when the packet would overflow the buffer, and writes a packet of a whole
    // buffer or more straight to the file, so bytes stay in packet order. Example: with 100 bytes
    // free, a 200-byte packet flushes the buffer and is then buffered.
    bool Append(const uint8_t* data, size_t size) {
        if (buffer.size() + size > kWriteBufferBytes && !Flush())
            return false;
        if (size >= kWriteBufferBytes)
            return WriteAll(data, size);
        buffer.insert(buffer.end(), data, data + size);
        return true;
    }

    bool Flush() {
        // The buffer is cleared even when writing fails; an empty buffer writes nothing and
        // succeeds.
        const bool written = WriteAll(buffer.data(), buffer.size());
        buffer.clear();
        return written;
    }

private:
    bool WriteAll(const uint8_t* data, size_t size) {
        while (size > 0) {
            // WriteFile takes a DWORD count, so large runs go in 1 GiB pieces.
            const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
            DWORD written = 0;
            // A write of zero bytes counts as failure; otherwise the loop would never end.
            if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }

    HANDLE file;
    std::vector<uint8_t> buffer;
};

// By the packet's place in the file, not the reader's: probing the streams has read ahead, a small file wholly.
int PercentRead(const AVFormatContext& format, const AVPacket& packet, int64_t size) {
    // pos is -1 when the demuxer does not know it, and the reader's position stands in. Example: a
    // 100-byte packet at 500 in a 1200-byte file gives 600 * 100 / 1200 = 50.
    const int64_t position = packet.pos >= 0 ? packet.pos + packet.size : avio_tell(format.pb);
    if (size <= 0 || position <= 0)
        return 0;
    return position >= size ? 100 : static_cast<int>(position * 100 / size);
}

// The extraction's steps; `file` is made once the stream is known, and left to the caller whatever the outcome.
void ExtractInto(Extraction& result, kavrel::TemporaryFile& file, const std::wstring& inputPath,
                 const std::wstring& nameStart, const std::atomic<bool>& stop, const ExtractionProgress& progress) {
    MediaReader reader(&stop);
    result.ffmpegError = reader.Open(inputPath);
    if (reader.Stopped()) {
        result.outcome = ExtractionOutcome::Stopped;
        return;
    }
    // An open failure keeps the default outcome, CannotOpen, along with FFmpeg's code.
    if (result.ffmpegError < 0)
        return;
    AVFormatContext* format = reader.Format();
    const int index = FirstAudioStream(*format);
    if (index < 0) {
        result.outcome = ExtractionOutcome::NoAudioStream;
        return;
    }
    result.codec = avcodec_get_name(format->streams[index]->codecpar->codec_id);
    const std::wstring extension = ElementaryExtension(result.codec);
    if (extension.empty()) {
        result.outcome = ExtractionOutcome::NotAParsedCodec;
        return;
    }
    // The other streams are discarded so the demuxer can skip them; the loop still checks each
    // packet's stream.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // Created only now, so an input without a usable codec leaves no file.
    file = kavrel::TemporaryFile::Create(nameStart, extension, result.systemError);
    if (!file) {
        result.outcome = ExtractionOutcome::CannotCreate;
        return;
    }
    BufferedWriter writer(file.Handle());
    const int64_t size = format->pb ? avio_size(format->pb) : 0;
    int reported = -1;
    bool any = false;
    PacketPtr packet(av_packet_alloc());
    for (;;) {
        if (stop) {
            result.outcome = ExtractionOutcome::Stopped;
            return;
        }
        const int read = av_read_frame(format, packet.get());
        if (read == AVERROR_EOF)
            break;
        // AVERROR_EXIT counts as a stop only when the reader was stopped; otherwise it is a read
        // error.
        if (read == AVERROR_EXIT && reader.Stopped()) {
            result.outcome = ExtractionOutcome::Stopped;
            return;
        }
        if (read < 0) {
            result.outcome = ExtractionOutcome::CannotRead;
            result.ffmpegError = read;
            return;
        }
        const bool ours = packet->stream_index == index;
        // Only a non-empty packet of the chosen stream counts as audio.
        any = any || (ours && packet->size > 0);
        const bool appended = !ours || writer.Append(packet->data, static_cast<size_t>(packet->size));
        // Taken before the unref, which clears the packet's position and size.
        const int percent = PercentRead(*format, *packet, size);
        av_packet_unref(packet.get());
        if (!appended) {
            result.outcome = ExtractionOutcome::CannotWrite;
            result.systemError = GetLastError();
            return;
        }
        if (percent > reported && progress) {
            reported = percent;
            progress(percent);
        }
    }
    if (!writer.Flush()) {
        result.outcome = ExtractionOutcome::CannotWrite;
        result.systemError = GetLastError();
        return;
    }
    file.CloseHandle();
    // A stream that yielded no data is reported as having no audio, although its empty file was
    // made.
    if (!any) {
        result.outcome = ExtractionOutcome::NoAudioStream;
        return;
    }
    // Ends on 100 even when the last packet's position fell short of the file size.
    if (reported < 100 && progress)
        progress(100);
    result.outcome = ExtractionOutcome::Extracted;
}

} // namespace

Extraction ExtractFirstAudioStream(const std::wstring& inputPath, const std::wstring& nameStart,
                                   const std::atomic<bool>& stop, const ExtractionProgress& progress) {
    Extraction result;
    // The file lives here, outside ExtractInto, so every early return there leaves it for this
    // function to keep or delete.
    kavrel::TemporaryFile file;
    ExtractInto(result, file, inputPath, nameStart, stop, progress);
    if (result.outcome == ExtractionOutcome::Extracted) {
        result.file = std::move(file);
        return result;
    }
    // A stream of several GB must not stay behind unsaid.
    if (file && !file.Remove()) {
        // The error is read before Release, and the released path goes into leftBehind.
        result.leftBehindError = GetLastError();
        result.leftBehind = file.Release();
    }
    return result;
}
