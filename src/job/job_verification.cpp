/*
 * Checks a finished decode job against its input. Each written PCM file, whether per-channel files
 * or one RF64 file, is metered by its raw samples. Where the input is not Atmos and its speaker
 * mask equals the layout's, FFmpeg decodes the input into one meter per output row so levels can
 * be compared; otherwise only the input's demuxed length is taken. An RF64 file's header is also
 * read back for its channel count and mask. The metering loops poll a stop callback so an abort
 * ends them early, and VerifyJob writes the resulting report as JSON beside the outputs.
 */
#include "job/job_verification.h"

#include <cstring>
#include <utility>

#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "job/rf64_header.h"
#include "layouts/speakers.h"
#include "media/ffmpeg_owners.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Packets between two looks at the stop flag.
constexpr int kPacketsPerCheck = 64;

// Opens a file for FFmpeg by its UTF-8 name and returns null on any failure; a path that converts
// to an empty name is treated as unopenable. The options dictionary is handed to
// avformat_open_input.
FormatContextPtr OpenFile(const std::wstring& path, bool largePackets) {
    const std::string name = ToUtf8(path);
    if (name.empty())
        return nullptr;
    DictionaryPtr options;
    // The WAV reader's 4 KB packets would cost more in calls than the samples cost to meter.
    if (largePackets)
        av_dict_set(DictionaryArgument(options), "max_size", "262144", 0);
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, name.c_str(), nullptr, DictionaryArgument(options)) < 0)
        return nullptr;
    return FormatContextPtr(context);
}

// Index of the first audio stream, or -1 when there is none; any later audio streams are ignored
// by every caller.
int FirstAudioStream(const AVFormatContext& context) {
    for (unsigned i = 0; i < context.nb_streams; ++i)
        if (context.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    return -1;
}

// Sample width of the three little-endian signed integer PCM codecs; 0 marks any other codec, such
// as float or big-endian PCM, which MeterPcmFile then refuses.
unsigned BytesPerSample(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S16LE:
        return 2;
    case AV_CODEC_ID_PCM_S24LE:
        return 3;
    case AV_CODEC_ID_PCM_S32LE:
        return 4;
    default:
        return 0;
    }
}

// One written file through the meters, by its raw samples; nothing when it is no integer PCM file FFmpeg can read.
struct MeteredFile {
    std::vector<ChannelMeter> meters;
    double seconds = 0;
};

// Reads the first audio stream's packets without decoding and hands their bytes to
// MeterIntegerPcm, which splits them over one meter per channel. A stop gives nullopt, so the file
// then gets no figures at all.
std::optional<MeteredFile> MeterPcmFile(const std::wstring& path, const std::function<bool()>& stopped) {
    FormatContextPtr format = OpenFile(path, true);
    if (!format)
        return std::nullopt;
    const int index = FirstAudioStream(*format);
    if (index < 0)
        return std::nullopt;
    const AVCodecParameters& parameters = *format->streams[index]->codecpar;
    const unsigned bytes = BytesPerSample(parameters.codec_id);
    const int channels = parameters.ch_layout.nb_channels;
    if (bytes == 0 || channels <= 0 || parameters.sample_rate <= 0)
        return std::nullopt;
    MeteredFile file;
    file.meters.assign(static_cast<size_t>(channels), IntegerPcmMeter(bytes));
    PacketPtr packet(av_packet_alloc());
    // count starts at 0, so the stop flag is looked at after packets 0, 64, 128 and so on.
    for (int count = 0; av_read_frame(format.get(), packet.get()) >= 0; ++count) {
        if (packet->stream_index == index)
            MeterIntegerPcm(packet->data, static_cast<size_t>(packet->size), bytes, file.meters);
        av_packet_unref(packet.get());
        if (count % kPacketsPerCheck == 0 && stopped())
            return std::nullopt;
    }
    // The length comes from the first channel's sample count, which exists because channels > 0
    // was checked: 480000 samples at 48000 Hz give 10 seconds.
    file.seconds = static_cast<double>(file.meters[0].Samples()) / parameters.sample_rate;
    return file;
}

// Sample `i` of channel `channel` of a decoded frame, full scale 1.0.
double SampleOf(const AVFrame& frame, int channel, int i) {
    // Planar formats keep each channel in its own plane indexed by i. Packed formats interleave
    // the channels, so channel 2 of a 6-channel frame at sample 10 sits at 10 * 6 + 2 = 62.
    // av_get_packed_sample_fmt folds planar into packed so one switch covers both. Integers are
    // divided by 2^15 or 2^31, so -32768 maps to -1.0, and any other format reads as 0.
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int at = planar ? i : i * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double*>(plane)[at];
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(plane)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const int32_t*>(plane)[at] / 2147483648.0;
    default:
        return 0;
    }
}

// FFmpeg's own decode of the input, one meter per wanted speaker (in the order given); the decoded duration too.
struct InputLevels {
    std::vector<ChannelMeter> meters;
    double seconds = 0;
};

// Decodes the input and meters, for each wanted speaker, the channel that carries it in each
// frame. If any frame lacks a wanted speaker, the whole comparison is dropped. A stop or a decoder
// that cannot be opened also gives nullopt.
std::optional<InputLevels> MeterInput(const std::wstring& path, const std::vector<int>& speakers,
                                      const std::function<bool()>& stopped) {
    FormatContextPtr format = OpenFile(path, false);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const int index = FirstAudioStream(*format);
    if (index < 0)
        return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    if (!codec)
        return std::nullopt;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[index]->codecpar) < 0)
        return std::nullopt;
    DictionaryPtr options;
    av_dict_set(DictionaryArgument(options), "threads", "auto", 0);
    // Levels as mastered: the AC-3 decoders' dynamic range compression would otherwise lower loud channels.
    av_dict_set(DictionaryArgument(options), "drc_scale", "0", 0);
    if (avcodec_open2(decoder.get(), codec, DictionaryArgument(options)) < 0)
        return std::nullopt;

    InputLevels levels;
    // Meters follow the order of `speakers`, which the caller builds from the report rows, so
    // meters[i] belongs to row i.
    levels.meters.assign(speakers.size(), ChannelMeter());
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    uint64_t samples = 0;
    int rate = 0;
    // Takes every frame the decoder has ready. A frame whose layout is not in native order is read
    // as the default layout for its channel count. The layout is uninitialised on both exits, so
    // nothing it holds outlives the frame.
    const auto drain = [&]() -> bool {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            AVChannelLayout layout{};
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
                av_channel_layout_copy(&layout, &frame->ch_layout);
            else
                av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
            for (size_t s = 0; s < speakers.size(); ++s) {
                const int channel = av_channel_layout_index_from_channel(&layout, static_cast<AVChannel>(speakers[s]));
                if (channel < 0) {
                    av_channel_layout_uninit(&layout);
                    return false;
                }
                for (int i = 0; i < frame->nb_samples; ++i)
                    levels.meters[s].Add(SampleOf(*frame, channel, i));
            }
            av_channel_layout_uninit(&layout);
            samples += static_cast<uint64_t>(frame->nb_samples);
            // The rate of the last decoded frame is used for the whole duration; 0 means no frame
            // was decoded.
            rate = frame->sample_rate;
            av_frame_unref(frame.get());
        }
        return true;
    };
    // Each packet of the audio stream is sent and then drained at once, so decoded frames never
    // pile up in the decoder.
    for (int count = 0; av_read_frame(format.get(), packet.get()) >= 0; ++count) {
        const bool ours = packet->stream_index == index;
        // A damaged packet is skipped, as the launcher's decoder would skip it.
        if (ours)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (ours && !drain())
            return std::nullopt;
        if (count % kPacketsPerCheck == 0 && stopped())
            return std::nullopt;
    }
    // A null packet flushes the decoder, so the last buffered frames are metered before the
    // duration is computed.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain() || rate <= 0)
        return std::nullopt;
    // For example, 1000 frames of 1536 samples at 48000 Hz give 1536000 / 48000 = 32 seconds.
    levels.seconds = static_cast<double>(samples) / rate;
    return levels;
}

// The input's length from its packets alone, for inputs FFmpeg cannot decode to the layout's speakers.
double DemuxedSeconds(const std::wstring& path) {
    // Sums the durations of the audio stream's packets in its time base; packets with no duration
    // add nothing. For example, 90000 ticks at a 1/90000 time base give 1.0 second. The result is
    // 0 on failure, which the caller treats as unknown.
    FormatContextPtr format = OpenFile(path, false);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
        return 0;
    const int index = FirstAudioStream(*format);
    if (index < 0)
        return 0;
    int64_t total = 0;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->duration > 0)
            total += packet->duration;
        av_packet_unref(packet.get());
    }
    return static_cast<double>(total) * av_q2d(format->streams[index]->time_base);
}

// The expected channel count and mask are filled before the file is opened, so an unreadable file
// still reports them with `readable` left false. Sharing write access lets the file be opened even
// while another handle still writes it. The parser gets the byte count actually read.
HeaderCheck CheckRf64Header(const std::wstring& path, const JobSnapshot& snapshot) {
    HeaderCheck check;
    const auto& names = snapshot.settings.layout.names;
    check.expectedChannels = static_cast<unsigned>(names.size());
    check.expectedMask = ChannelMaskToWrite(snapshot.settings.kind, snapshot.inputChannelMask, check.expectedChannels);
    kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    unsigned char header[kRf64HeaderBytes] = {};
    DWORD count = 0;
    if (!file || !ReadFile(file.Get(), header, sizeof header, &count, nullptr))
        return check;
    const auto channels = Rf64HeaderChannels(header, count);
    if (!channels)
        return check;
    check.readable = true;
    check.channels = *channels;
    check.mask = ReadChannelMask(header);
    return check;
}

// A report row that has not been metered yet; TakeMeter marks it read once figures exist.
ChannelFigures Figures(const std::string& name, size_t index, const std::wstring& file) {
    ChannelFigures figures;
    figures.name = name;
    figures.index = index;
    figures.file = ToUtf8(file);
    return figures;
}

// Peak and RMS are turned into dBFS. In an RF64 file, every channel gets the same file length.
void TakeMeter(ChannelFigures& figures, const ChannelMeter& meter, double seconds) {
    figures.read = true;
    figures.peakDbfs = ToDbfs(meter.Peak());
    figures.rmsDbfs = ToDbfs(meter.Rms());
    figures.clipped = meter.Clipped();
    figures.durationSeconds = seconds;
}

// Atmos inputs are never compared by level, since FFmpeg's decode of them need not match the
// layout's speakers.
bool IsAtmos(InputKind kind) {
    return kind == InputKind::TrueHdAtmos || kind == InputKind::Eac3Atmos;
}

// CREATE_ALWAYS replaces an earlier report. The write succeeds only when one WriteFile call put
// every byte down.
bool WriteTextFile(const std::wstring& path, const std::string& text) {
    kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Maps choice 0 to 16 bits and 1 to 24; any other value gives 32, while RefuseJob only admits 0 to
// 2.
int BitsOf(int bitsChoice) {
    return bitsChoice == 0 ? 16 : bitsChoice == 1 ? 24 : 32;
}

} // namespace

// With RF64, one row is made per layout name in layout order, and the file's k-th channel, in WAV
// order, fills row order[k]; rows past the file's channel count stay unread. Per-channel files
// each fill their own row from their single meter. A row is pushed before the stop check, so an
// abort leaves it listed but unmetered.
VerificationReport MeasureOutputs(const JobSnapshot& snapshot, const PipelineCommand& command,
                                  const std::function<bool()>& stopped) {
    const JobSettings& settings = snapshot.settings;
    const auto& names = settings.layout.names;
    VerificationReport report;
    if (settings.rf64Enabled) {
        report.header = CheckRf64Header(command.rf64OutputPath, snapshot);
        // The file holds the layout's channels in WAV order.
        const std::vector<size_t> order = WavChannelOrder(names);
        for (size_t i = 0; i < names.size(); ++i)
            report.channels.push_back(Figures(names[i], i, command.rf64OutputPath));
        if (const auto file = MeterPcmFile(command.rf64OutputPath, stopped)) {
            for (size_t k = 0; k < order.size() && k < file->meters.size(); ++k)
                TakeMeter(report.channels[order[k]], file->meters[k], file->seconds);
        }
    } else {
        for (const ChannelFile& channel : command.channelFiles) {
            report.channels.push_back(Figures(names[channel.channel], channel.channel, channel.path));
            if (stopped())
                break;
            if (const auto file = MeterPcmFile(channel.path, stopped))
                TakeMeter(report.channels.back(), file->meters[0], file->seconds);
        }
    }

    // FFmpeg decodes a channel-based input to its own speakers only: the layout must name exactly those.
    const uint64_t layoutMask = SpeakerMaskOf(names);
    // The inspected length is kept unless a decoded length (level comparison) or a positive
    // demuxed length replaces it below.
    report.inputDurationSeconds = snapshot.timing.durationSeconds;
    // The stop check comes before decoding starts because decoding the whole input is the slowest
    // step here.
    if (!IsAtmos(settings.kind) && layoutMask == snapshot.inputChannelMask && !stopped()) {
        std::vector<int> speakers;
        for (const auto& channel : report.channels)
            speakers.push_back(SpeakerOfName(channel.name));
        if (const auto input = MeterInput(settings.inputPath, speakers, stopped)) {
            report.levelsCompared = true;
            // The input is always metered with DRC off, so a job that applied DRC gets its
            // comparison marked relative.
            report.levelsRelative = settings.drcEnabled;
            report.inputDurationSeconds = input->seconds;
            for (size_t i = 0; i < report.channels.size(); ++i)
                report.channels[i].inputRmsDbfs = ToDbfs(input->meters[i].Rms());
        }
    }
    // Without a level comparison, the packet-summed length is used, and only when it came out
    // positive.
    if (!report.levelsCompared && !stopped()) {
        if (const double seconds = DemuxedSeconds(settings.inputPath); seconds > 0)
            report.inputDurationSeconds = seconds;
    }
    // The rules run last, once every figure and duration is in place.
    ApplyVerificationRules(report);
    return report;
}

// The stop predicate is the job's own abort state. If the job was aborted during measuring, the
// result carries the figures but no report file is written, and reportPath stays empty.
JobVerification VerifyJob(const DecodeJob& job) {
    JobVerification result;
    result.report = MeasureOutputs(job.Snapshot(), job.Command(), [&job] { return job.Aborted(); });
    if (job.Aborted())
        return result;
    const JobSettings& settings = job.Snapshot().settings;
    JobDescription description;
    description.input = ToUtf8(settings.inputPath);
    description.kind = InputKindName(settings.kind);
    description.layout = settings.layout.label;
    description.bits = BitsOf(settings.bitsChoice);
    description.drc = settings.drcEnabled;
    description.rf64 = settings.rf64Enabled;
    description.command = ToUtf8(job.Command().commandLine);
    description.elapsedSeconds = job.ElapsedSeconds();
    // An output base such as "D:\out\film" gives the report "D:\out\film.report.json".
    result.reportPath = job.Command().outputBase + L".report.json";
    result.reportWritten = WriteTextFile(result.reportPath, VerificationJson(description, result.report));
    return result;
}

// Takes the folder part with its trailing separator, or "." when the path has none: "D:\out\film"
// gives "D:\out\". The first figure GetDiskFreeSpaceExW fills is the space free to the calling
// user, so quotas count.
std::optional<uint64_t> FreeBytesFor(const std::wstring& outputPath) {
    const size_t slash = outputPath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : outputPath.substr(0, slash + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(kavrel::LongPathForm(folder).c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

// No refusal when the free space cannot be read; otherwise SpaceRefusal compares the estimate with
// the free bytes.
std::wstring RefuseForSpace(const JobSnapshot& snapshot) {
    const std::optional<uint64_t> available = FreeBytesFor(snapshot.settings.outputPath);
    if (!available)
        return {};
    return SpaceRefusal(EstimateOutputBytes(snapshot.settings, snapshot.timing), *available);
}
