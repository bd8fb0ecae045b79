#include "verify/measuring.h"

#include "verify/measuring_steps.h"

#include <cstring>
#include <utility>

#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "layouts/speakers.h"
#include "media/ffmpeg_owners.h"
#include "media/media_reader.h"
#include "wav/rf64_header.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

// The WAV reader's 4 KB packets would cost more in calls than the samples cost to meter.
int OpenPcmFile(MediaReader& reader, const std::wstring& path) {
    DictionaryPtr options;
    av_dict_set(DictionaryArgument(options), "max_size", "262144", 0);
    // The WAV reader probes 16-bit PCM for a compressed stream over up to 5 MB, deaf to a stop; the launcher's files
    // hold plain PCM, so the first packet settles it.
    av_dict_set(DictionaryArgument(options), "probesize", "32768", 0);
    return reader.OpenFile(path, options);
}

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

} // namespace

std::optional<MeteredFile> MeterPcmFile(const std::wstring& path, const std::atomic<bool>& stop,
                                        MeasuringProgressMeter& meter) {
    MediaReader reader(&stop);
    if (OpenPcmFile(reader, path) < 0)
        return std::nullopt;
    AVFormatContext* format = reader.Format();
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
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index)
            MeterIntegerPcm(packet->data, static_cast<size_t>(packet->size), bytes, file.meters);
        av_packet_unref(packet.get());
        meter.Reading(static_cast<uint64_t>(reader.BytesRead()));
    }
    meter.FileEnded();
    if (reader.Stopped())
        return std::nullopt;
    file.seconds = static_cast<double>(file.meters[0].Samples()) / parameters.sample_rate;
    return file;
}

namespace {

template <typename Sample>
void MeterSamples(const uint8_t* plane, int first, int step, int count, double fullScale, ChannelMeter& meter) {
    const Sample* samples = reinterpret_cast<const Sample*>(plane) + first;
    for (int i = 0; i < count; ++i)
        meter.Add(fullScale == 1.0 ? samples[i * step] : samples[i * step] / fullScale);
}

// Every sample of channel `channel` of a decoded frame through `meter`, full scale 1.0.
void MeterChannel(const AVFrame& frame, int channel, ChannelMeter& meter) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int first = planar ? 0 : channel;
    const int step = planar ? 1 : frame.ch_layout.nb_channels;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return MeterSamples<float>(plane, first, step, frame.nb_samples, 1.0, meter);
    case AV_SAMPLE_FMT_DBL:
        return MeterSamples<double>(plane, first, step, frame.nb_samples, 1.0, meter);
    case AV_SAMPLE_FMT_S16:
        return MeterSamples<int16_t>(plane, first, step, frame.nb_samples, 32768.0, meter);
    case AV_SAMPLE_FMT_S32:
        return MeterSamples<int32_t>(plane, first, step, frame.nb_samples, 2147483648.0, meter);
    default:
        for (int i = 0; i < frame.nb_samples; ++i)
            meter.Add(0);
    }
}

// FFmpeg's own decode of the input, one meter per wanted speaker (in the order given); the decoded duration too.
struct InputLevels {
    std::vector<ChannelMeter> meters;
    double seconds = 0;
};

std::optional<InputLevels> MeterInput(const std::wstring& path, const std::vector<int>& speakers,
                                      const std::atomic<bool>& stop, MeasuringProgressMeter& meter) {
    MediaReader reader(&stop);
    if (reader.Open(path) < 0)
        return std::nullopt;
    AVFormatContext* format = reader.Format();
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
    levels.meters.assign(speakers.size(), ChannelMeter());
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    uint64_t samples = 0;
    int rate = 0;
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
                MeterChannel(*frame, channel, levels.meters[s]);
            }
            av_channel_layout_uninit(&layout);
            samples += static_cast<uint64_t>(frame->nb_samples);
            rate = frame->sample_rate;
            av_frame_unref(frame.get());
        }
        return true;
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        const bool ours = packet->stream_index == index;
        // A damaged packet is skipped, as the launcher's decoder would skip it.
        if (ours)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (ours && !drain())
            return std::nullopt;
        meter.Reading(static_cast<uint64_t>(reader.BytesRead()));
    }
    meter.FileEnded();
    if (reader.Stopped())
        return std::nullopt;
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain() || rate <= 0)
        return std::nullopt;
    levels.seconds = static_cast<double>(samples) / rate;
    return levels;
}

// The input's length from its packets alone, for inputs FFmpeg cannot decode to the layout's speakers.
std::optional<double> DemuxedSeconds(const std::wstring& path, const std::atomic<bool>& stop,
                                     MeasuringProgressMeter& meter) {
    MediaReader reader(&stop);
    if (reader.Open(path) < 0)
        return reader.Stopped() ? std::nullopt : std::optional<double>(0);
    AVFormatContext* format = reader.Format();
    const int index = FirstAudioStream(*format);
    if (index < 0)
        return 0;
    int64_t total = 0;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index && packet->duration > 0)
            total += packet->duration;
        av_packet_unref(packet.get());
        meter.Reading(static_cast<uint64_t>(reader.BytesRead()));
    }
    meter.FileEnded();
    if (reader.Stopped())
        return std::nullopt;
    return static_cast<double>(total) * av_q2d(format->streams[index]->time_base);
}

} // namespace

HeaderCheck CheckRf64Header(const MeasuringPlan& plan) {
    HeaderCheck check;
    check.expectedChannels = static_cast<unsigned>(plan.channelNames.size());
    check.expectedMask = plan.rf64Mask;
    kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(plan.rf64File).c_str(), GENERIC_READ,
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

namespace {

ChannelFigures Figures(const std::string& name, size_t index, const std::wstring& file) {
    ChannelFigures figures;
    figures.name = name;
    figures.index = index;
    figures.file = ToUtf8(file);
    return figures;
}

void TakeMeter(ChannelFigures& figures, const ChannelMeter& meter, double seconds) {
    figures.read = true;
    figures.peakDbfs = ToDbfs(meter.Peak());
    figures.rmsDbfs = ToDbfs(meter.Rms());
    figures.clipped = meter.Clipped();
    figures.durationSeconds = seconds;
}

} // namespace

uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(kavrel::LongPathForm(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

MeasuringRows RowsToMeasure(const MeasuringPlan& plan) {
    const auto& names = plan.channelNames;
    MeasuringRows rows;
    rows.rf64 = !plan.rf64File.empty();
    // FFmpeg decodes a channel-based input to its own speakers only: the layout must name exactly those.
    rows.compareLevels = !IsAtmos(plan.kind) && SpeakerMaskOf(names) == plan.inputChannelMask;
    if (rows.rf64) {
        rows.files.push_back(plan.rf64File);
        // The file holds the layout's channels in WAV order.
        rows.wavOrder = WavChannelOrder(names);
        for (size_t i = 0; i < names.size(); ++i)
            rows.report.channels.push_back(Figures(names[i], i, plan.rf64File));
    } else {
        for (const MonoFile& file : plan.monoFiles) {
            rows.files.push_back(file.path);
            rows.report.channels.push_back(Figures(names[file.channel], file.channel, file.path));
        }
    }
    for (const auto& channel : rows.report.channels)
        rows.speakers.push_back(SpeakerOfName(channel.name));
    return rows;
}

void TakeFile(MeasuringRows& rows, size_t file, const MeteredFile& metered) {
    if (rows.rf64) {
        for (size_t k = 0; k < rows.wavOrder.size() && k < metered.meters.size(); ++k)
            TakeMeter(rows.report.channels[rows.wavOrder[k]], metered.meters[k], metered.seconds);
        return;
    }
    TakeMeter(rows.report.channels[file], metered.meters[0], metered.seconds);
}

std::optional<InputFigures> MeasureInput(const MeasuringRows& rows, const std::wstring& inputPath,
                                         const std::atomic<bool>& stop, MeasuringProgressMeter& meter) {
    InputFigures figures;
    if (rows.compareLevels) {
        if (auto levels = MeterInput(inputPath, rows.speakers, stop, meter)) {
            figures.meters = std::move(levels->meters);
            figures.decodedSeconds = levels->seconds;
        }
    }
    if (stop)
        return std::nullopt;
    if (!figures.decodedSeconds)
        figures.demuxedSeconds = DemuxedSeconds(inputPath, stop, meter);
    if (stop)
        return std::nullopt;
    return figures;
}

void TakeInput(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input) {
    VerificationReport& report = rows.report;
    report.inputDurationSeconds = plan.inputSeconds;
    if (input.decodedSeconds) {
        report.levelsCompared = true;
        report.levelsRelative = plan.drc;
        report.inputDurationSeconds = *input.decodedSeconds;
        for (size_t i = 0; i < report.channels.size(); ++i)
            report.channels[i].inputRmsDbfs = ToDbfs(input.meters[i].Rms());
    } else if (input.demuxedSeconds && *input.demuxedSeconds > 0) {
        report.inputDurationSeconds = *input.demuxedSeconds;
    }
}

DWORD WriteReportFile(const std::wstring& path, const std::string& text) {
    // Readers may look while it is written; nobody else may write it meanwhile.
    kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return GetLastError();
    // A short write without an error is a full disk.
    return written == text.size() ? ERROR_SUCCESS : ERROR_HANDLE_DISK_FULL;
}

std::optional<VerificationReport> MeasureOutputs(const MeasuringPlan& plan, const std::atomic<bool>& stop,
                                                 const MeasuringProgress& progress) {
    MeasuringRows rows = RowsToMeasure(plan);
    uint64_t total = FileBytes(plan.inputPath);
    for (const std::wstring& file : rows.files)
        total += FileBytes(file);
    MeasuringProgressMeter meter(total, progress);
    if (rows.rf64)
        rows.report.header = CheckRf64Header(plan);
    for (size_t f = 0; f < rows.files.size(); ++f) {
        if (const auto file = MeterPcmFile(rows.files[f], stop, meter))
            TakeFile(rows, f, *file);
        if (stop)
            return std::nullopt;
    }
    const std::optional<InputFigures> input = MeasureInput(rows, plan.inputPath, stop, meter);
    if (!input)
        return std::nullopt;
    TakeInput(rows, plan, *input);
    ApplyVerificationRules(rows.report);
    return rows.report;
}
