/*
 * Compares a render job's written PCM files with its input, row by row, and gathers the figures
 * into one VerificationReport. MeasureOutputs builds the rows from the plan, reads the input first
 * through FFmpeg's decoder (or, if that fails, its packet durations alone), then meters each
 * written file, and Conclude joins the two sides. Input and outputs are cut into the same grid of
 * spans; each side's per-speaker excerpts go to the shared SpanBoard, where they are paired, and
 * the input's reader waits while it runs too far ahead of the outputs. The end span can only be
 * placed once the input's length is known, so the input keeps its trailing packets and each
 * output's end is read straight from its WAV data. Levels are compared per fold group, with input
 * speakers folded into the written channel of the same name, and the written channels' loudness is
 * combined per BS.1770.
 */
#include "verify/measuring.h"

#include "verify/measuring_steps.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>

#include "framework/handle.h"
#include "framework/paths.h"
#include "framework/text.h"
#include "layouts/speakers.h"
#include "media/ffmpeg_owners.h"
#include "media/media_reader.h"
#include "verify/dialnorm.h"
#include "verify/loudness.h"
#include "verify/wav_layout.h"
#include "wav/rf64_header.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

// The WAV reader's 4 KB packets would cost more in calls than the samples cost to meter.
int OpenPcmFile(MediaReader& reader, const std::wstring& path) {
    DictionaryPtr options;
    // At most 262144 bytes per packet: 65536 frames of 16-bit stereo.
    av_dict_set(DictionaryArgument(options), "max_size", "262144", 0);
    // The WAV reader probes 16-bit PCM for a compressed stream over up to 5 MB, deaf to a stop; the launcher's files
    // hold plain PCM, so the first packet settles it.
    av_dict_set(DictionaryArgument(options), "probesize", "32768", 0);
    return reader.OpenFile(path, options);
}

// Only little-endian signed 16-, 24- and 32-bit PCM is metered; any other codec gives 0, which
// MeterPcmFile treats as a file it cannot meter.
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

// Reads one written file packet by packet, feeding every whole frame to the per-channel meters
// and, when levels are compared, to a SpanTaker at its running frame position. Null when the file
// won't open, has no audio stream of integer PCM with channels and a rate, or the read was
// stopped; any other read that ends early still returns figures for what was read.
std::optional<MeteredFile> MeterPcmFile(const MeasuringRows& rows, size_t fileIndex, const std::atomic<bool>& stop,
                                        MeasuringProgressMeter& meter) {
    MediaReader reader(&stop);
    if (OpenPcmFile(reader, rows.files[fileIndex]) < 0)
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
    FileMeters meters(static_cast<size_t>(channels), bytes, parameters.sample_rate, rows.report.stripSeconds);
    std::optional<SpanTaker> spans =
        OutputSpanTaker(rows, fileIndex, parameters.sample_rate, static_cast<size_t>(channels));
    // Frames counted from the file's start, not timestamps: the data is contiguous PCM.
    int64_t position = 0;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // Whole frames only: 262144 bytes of six 24-bit channels (18-byte frames) is 14563
            // frames.
            const size_t frames = static_cast<size_t>(packet->size) / (bytes * static_cast<size_t>(channels));
            meters.Add(packet->data, frames);
            if (spans)
                spans->AddIntegerPcm(packet->data, frames, bytes, position);
            position += static_cast<int64_t>(frames);
        }
        av_packet_unref(packet.get());
        // Progress is reported as the bytes read so far.
        meter.Reading(static_cast<uint64_t>(reader.BytesRead()));
    }
    meter.FileEnded();
    if (reader.Stopped())
        return std::nullopt;
    return MeteredFile::Of(meters, parameters.sample_rate, spans);
}

// Seconds come from channel 0's sample count; MeterPcmFile refuses a stream with no channels
// before it builds the meters. Example: 2,880,000 samples at 48000 Hz give 60 seconds.
MeteredFile MeteredFile::Of(const FileMeters& meters, int rate, const std::optional<SpanTaker>& spans) {
    MeteredFile file;
    file.meters = meters.Meters();
    file.rate = rate;
    file.seconds = static_cast<double>(file.meters[0].Samples()) / rate;
    if (spans)
        file.spans = spans->Sums();
    for (size_t channel = 0; channel < file.meters.size(); ++channel)
        file.strips.push_back(meters.Strip(channel));
    file.loudness = meters.Loudness();
    return file;
}

namespace {

// The input's reader waits while it is this many spans ahead of the outputs, so it never keeps many excerpts.
constexpr size_t kSpansAhead = 4;
// While it waits, the input's reader checks the board every 20 ms.
constexpr DWORD kAheadPauseMilliseconds = 20;

// Channel `channel` of a decoded frame into row `row` of `taker`, full scale 1.0.
void TakeChannel(const AVFrame& frame, int channel, size_t row, int64_t position, SpanTaker& taker) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const size_t first = planar ? 0 : static_cast<size_t>(channel);
    const size_t step = planar ? 1 : static_cast<size_t>(frame.ch_layout.nb_channels);
    const size_t count = static_cast<size_t>(frame.nb_samples);
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return taker.AddSamples(row, reinterpret_cast<const float*>(plane) + first, count, step, 1.0, position);
    case AV_SAMPLE_FMT_DBL:
        return taker.AddSamples(row, reinterpret_cast<const double*>(plane) + first, count, step, 1.0, position);
    case AV_SAMPLE_FMT_S16:
        return taker.AddSamples(row, reinterpret_cast<const int16_t*>(plane) + first, count, step, 1.0 / 32768,
                                position);
    case AV_SAMPLE_FMT_S32:
        return taker.AddSamples(row, reinterpret_cast<const int32_t*>(plane) + first, count, step, 1.0 / 2147483648.0,
                                position);
    default: {
        const float silence = 0;
        return taker.AddSamples(row, &silence, count, 0, 1.0, position);
    }
    }
}

// Positions in samples from the stream's first timestamp: exact for the bare streams the launcher reads, whose
// demuxer counts every frame's samples, where a byte's place in variable-rate TrueHD says nothing exact.
class StreamClock {
public:
    // samples is the time base of one sample, 1/rate, so av_rescale_q turns stream ticks into
    // sample counts.
    StreamClock(AVRational timeBase, int rate) : base(timeBase), samples{1, rate} {}

    // The first stamped timestamp becomes the origin, so positions start at 0 whatever the
    // stream's first timestamp is; a missing one gives nothing and leaves the origin unset.
    // Example: time base 1/1000, rate 48000, origin 1000: timestamp 1040 is 40 ms, 1920 samples.
    std::optional<int64_t> At(int64_t timestamp) {
        if (timestamp == AV_NOPTS_VALUE)
            return std::nullopt;
        if (origin == AV_NOPTS_VALUE)
            origin = timestamp;
        return av_rescale_q(timestamp - origin, base, samples);
    }
    // A duration of zero or less, unknown included, counts as no samples.
    int64_t Samples(int64_t duration) const { return duration > 0 ? av_rescale_q(duration, base, samples) : 0; }
    // A container's clock ticks in milliseconds, coarser than TrueHD's 40-sample frames: positions this close to
    // where the last frame ended are that end, rounded.
    int64_t Tick() const { return av_rescale_q_rnd(1, base, samples, AV_ROUND_UP); }

private:
    AVRational base;
    AVRational samples;
    int64_t origin = AV_NOPTS_VALUE; // the first timestamp seen
};

// A decoder of the input's stream that hands each of the given speakers to a SpanTaker, in their order.
class SpeakerDecoder {
public:
    // The speaker list and the clock are held by reference and must outlive the decoder. The clock
    // is the one MeterInput also stamps packets with, so both share one origin, set by whichever
    // first brings a timestamp.
    SpeakerDecoder(AVCodecContext& context, const std::vector<int>& wanted, StreamClock& streamClock)
        : decoder(context), speakers(wanted), clock(streamClock), frame(av_frame_alloc()) {}

    // A new run of packets that does not follow the last one.
    void Restart() {
        // The flush drops state from packets before the gap, and after End's drain it is what lets
        // the codec take packets again.
        avcodec_flush_buffers(&decoder);
        running = true;
    }
    // A damaged packet is skipped, as the launcher's decoder would skip it. False when a frame lacks a speaker.
    bool Send(const AVPacket& packet, SpanTaker& taker) {
        avcodec_send_packet(&decoder, &packet);
        return Drain(taker);
    }
    // Sending null makes the codec give up the frames it still holds; the run is over until
    // Restart.
    bool End(SpanTaker& taker) {
        running = false;
        avcodec_send_packet(&decoder, nullptr);
        return Drain(taker);
    }
    bool Running() const { return running; }
    uint64_t Decoded() const { return decoded; }
    int Rate() const { return rate; }

private:
    // Each frame goes to the taker at a single position: its own timestamp, unless it has none or
    // lies within one tick of where the last frame ended, in which case that end. Example at 48
    // kHz with a millisecond clock: the last frame ended at 96000 and the next is stamped 96020;
    // 20 ≤ 48, so it goes at 96000, and rounding leaves no gap or overlap. decoded counts every
    // frame's samples; rate keeps the last frame's.
    bool Drain(SpanTaker& taker) {
        while (avcodec_receive_frame(&decoder, frame.get()) == 0) {
            AVChannelLayout layout{};
            // A layout with no native order is read as the default one for its channel count, so
            // speakers can still be found in it.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
                av_channel_layout_copy(&layout, &frame->ch_layout);
            else
                av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
            const std::optional<int64_t> stamped = clock.At(frame->best_effort_timestamp);
            // The first frame (decoded == 0) always takes its own stamp when it has one.
            const int64_t position =
                !stamped || (decoded > 0 && std::llabs(*stamped - next) <= clock.Tick()) ? next : *stamped;
            for (size_t k = 0; k < speakers.size(); ++k) {
                const int channel = av_channel_layout_index_from_channel(&layout, static_cast<AVChannel>(speakers[k]));
                if (channel < 0) {
                    // The copied layout is released before the early return as well.
                    av_channel_layout_uninit(&layout);
                    return false;
                }
                TakeChannel(*frame, channel, k, position, taker);
            }
            av_channel_layout_uninit(&layout);
            next = position + frame->nb_samples;
            decoded += static_cast<uint64_t>(frame->nb_samples);
            rate = frame->sample_rate;
            av_frame_unref(frame.get());
        }
        return true;
    }

    AVCodecContext& decoder;
    const std::vector<int>& speakers;
    StreamClock& clock;
    FramePtr frame;
    bool running = false;
    int64_t next = 0;
    uint64_t decoded = 0;
    int rate = 0;
};

// The dialogue level is read from the frames of AC-3 and E-AC-3 only; TrueHD's is not given by FFmpeg.
bool TalliesDialnorm(const AVStream& stream) {
    return stream.codecpar->codec_id == AV_CODEC_ID_AC3 || stream.codecpar->codec_id == AV_CODEC_ID_EAC3;
}

// Returns at once when stop is set; otherwise sleeps while the board reports the outputs behind
// position.
void WaitWhileOutputsBehind(const SpanBoard& board, int64_t position, const std::atomic<bool>& stop) {
    while (!stop && board.OutputsBehind(position))
        Sleep(kAheadPauseMilliseconds);
}

// FFmpeg's own decode of the input's spans, per speaker it decodes: the grid's spans while the packets go by (each with
// its pre-roll), the packets of the last span kept aside and decoded once the end is known.
std::optional<InputFigures> MeterInput(const MeasuringRows& rows, const std::wstring& path,
                                       const std::atomic<bool>& stop, MeasuringProgressMeter& meter,
                                       DialnormTally& dialnorm) {
    // Null when the file, its stream or its decoder can't be opened, when a decoded frame lacks a
    // wanted speaker, when a whole-grid decode yields no frame, or when stopped.
    MediaReader reader(&stop);
    if (reader.Open(path) < 0)
        return std::nullopt;
    AVFormatContext* format = reader.Format();
    const int index = FirstAudioStream(*format);
    if (index < 0)
        return std::nullopt;
    const AVStream& stream = *format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    const int rate = stream.codecpar->sample_rate;
    if (!codec || rate <= 0)
        return std::nullopt;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0)
        return std::nullopt;
    DictionaryPtr options;
    av_dict_set(DictionaryArgument(options), "threads", "auto", 0);
    // Levels as mastered: the AC-3 decoders' dynamic range compression would otherwise lower loud channels.
    av_dict_set(DictionaryArgument(options), "drc_scale", "0", 0);
    if (avcodec_open2(context.get(), codec, DictionaryArgument(options)) < 0)
        return std::nullopt;

    SpanBoard& board = *rows.board;
    const SpanGrid grid(rows.spanPlan, rate);
    const size_t count = rows.inputSpeakers.size();
    // A speaker's excerpts go to the rows whose own are searched against them; none are kept for the others.
    const auto sink = [&rows, &board](size_t key) {
        return [&rows, &board, key](size_t speaker, size_t span, std::vector<float> excerpt) {
            for (size_t row = 0; row < rows.excerptInput.size(); ++row)
                if (rows.excerptInput[row] == speaker)
                    board.PutInput(row, key == 0 ? span : SpanBoard::kEndSpan, excerpt);
        };
    };
    // One row per input speaker, in rows.inputSpeakers' order, with half an excerpt where the
    // outputs' takers add kOffsetWindow.
    SpanTaker taker(grid, count, kExcerptSamples / 2, sink(0));
    StreamClock clock(stream.time_base, rate);
    SpeakerDecoder decoder(*context, rows.inputSpeakers, clock);
    // A cloned packet with the samples it covers, kept for decoding the end span later.
    struct Kept {
        int64_t at = 0;
        int64_t end = 0;
        PacketPtr packet;
    };
    std::deque<Kept> tail;
    // A second more than the last span and its pre-roll: the end is only known once the packets have ended.
    const int64_t keep = grid.Length() + grid.Preroll() + rate;
    int64_t next = 0, total = 0;
    size_t span = 0;
    size_t paced = SIZE_MAX;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index != index) {
            av_packet_unref(packet.get());
            continue;
        }
        if (TalliesDialnorm(stream))
            dialnorm.AddPacket(packet->data, static_cast<size_t>(packet->size));
        // A packet with neither pts nor dts follows straight on from the last one's end.
        const int64_t at = clock.At(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts).value_or(next);
        next = at + clock.Samples(packet->duration);
        total = std::max(total, next);
        if (!grid.Whole()) {
            tail.push_back({at, next, PacketPtr(av_packet_clone(packet.get()))});
            // The packet just kept ends at next, so this loop never empties the deque; older
            // packets that ended more than keep samples earlier go.
            while (tail.front().end < next - keep)
                tail.pop_front();
        }
        // span moves to the first grid span that ends after this packet starts.
        while (grid.At(span).end <= at)
            ++span;
        // A packet is decoded when it ends after the current span's pre-roll begins; a whole grid
        // decodes everything. Example: a span starting at 480000 with a 24000-sample pre-roll
        // wants packets that end after 456000.
        const bool wanted = grid.Whole() || next > grid.At(span).start - grid.Preroll();
        // Pacing happens once per span, at its first wanted packet: before span s is decoded, the
        // reader waits for the outputs to reach the end of span s minus kSpansAhead.
        if (wanted && span != paced) {
            if (span >= kSpansAhead)
                WaitWhileOutputsBehind(board, grid.At(span - kSpansAhead).end, stop);
            paced = span;
        }
        bool decoded = true;
        // Entering a wanted stretch flushes the decoder so it starts clean; leaving one drains it
        // so the last span's frames reach the taker before the gap.
        if (wanted && !decoder.Running())
            decoder.Restart();
        else if (!wanted && decoder.Running())
            decoded = decoder.End(taker);
        if (wanted)
            decoded = decoded && decoder.Send(*packet, taker);
        av_packet_unref(packet.get());
        meter.Reading(static_cast<uint64_t>(reader.BytesRead()));
        if (!decoded)
            return std::nullopt;
    }
    meter.FileEnded();
    if (reader.Stopped())
        return std::nullopt;
    // The last run's frames are drained once the packets end.
    if (decoder.Running() && !decoder.End(taker))
        return std::nullopt;

    InputFigures figures;
    figures.rate = rate;
    figures.spans = taker.Sums();
    // A whole grid's length comes from the decoded samples themselves; a decode that produced no
    // frame leaves rate 0 and is refused, so MeasureInput falls back to the demuxed length.
    if (grid.Whole()) {
        if (decoder.Rate() <= 0)
            return std::nullopt;
        figures.totalSamples = taker.Reached();
        figures.decodedSeconds = static_cast<double>(decoder.Decoded()) / decoder.Rate();
        return figures;
    }
    // Otherwise the end span is placed from the packets' total and decoded afresh from the kept
    // tail into a one-span taker, whose excerpts go under the board's end span.
    const SampleSpan end = EndSpan(grid, total);
    SpanTaker endTaker(SpanGrid::Single(end), count, kExcerptSamples / 2, sink(1));
    decoder.Restart();
    // Only kept packets that reach into the end span's pre-roll are decoded.
    for (const Kept& kept : tail)
        if (kept.end > end.start - grid.Preroll() && !decoder.Send(*kept.packet, endTaker))
            return std::nullopt;
    if (!decoder.End(endTaker) || stop)
        return std::nullopt;
    // One sums entry per speaker, empty when that speaker got no samples in the end span.
    for (const auto& row : endTaker.Sums())
        figures.end.push_back(row.empty() ? SpanSums{} : row[0]);
    // Length here comes from the packets' stamps and durations, not from counting decoded samples.
    figures.totalSamples = total;
    figures.decodedSeconds = static_cast<double>(total) / rate;
    return figures;
}

// The input's length from its packets alone, for inputs FFmpeg cannot decode to the layout's speakers.
std::optional<double> DemuxedSeconds(const std::wstring& path, const std::atomic<bool>& stop,
                                     MeasuringProgressMeter& meter, DialnormTally& dialnorm, int& rate) {
    // A failed open gives 0 seconds unless it was a stop, and so does a file with no audio stream;
    // rate is set before reading. Positive durations are summed in the stream's time base: 1000
    // packets of 32 ticks at 1/1000 give 32 seconds.
    MediaReader reader(&stop);
    if (reader.Open(path) < 0)
        return reader.Stopped() ? std::nullopt : std::optional<double>(0);
    AVFormatContext* format = reader.Format();
    const int index = FirstAudioStream(*format);
    if (index < 0)
        return 0;
    const AVStream& stream = *format->streams[index];
    rate = stream.codecpar->sample_rate;
    int64_t total = 0;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index && TalliesDialnorm(stream))
            dialnorm.AddPacket(packet->data, static_cast<size_t>(packet->size));
        if (packet->stream_index == index && packet->duration > 0)
            total += packet->duration;
        av_packet_unref(packet.get());
        meter.Reading(static_cast<uint64_t>(reader.BytesRead()));
    }
    meter.FileEnded();
    if (reader.Stopped())
        return std::nullopt;
    return static_cast<double>(total) * av_q2d(stream.time_base);
}

} // namespace

// The expected channels and mask are always filled; readable, channels and mask are set only when
// the file opens, its first bytes read and Rf64HeaderChannels finds a count in however many bytes
// came back.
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

// seconds is the file's length, the same for each of its channels.
void TakeMeter(ChannelFigures& figures, const ChannelMeter& meter, double seconds) {
    figures.read = true;
    figures.peakDbfs = ToDbfs(meter.Peak());
    figures.rmsDbfs = ToDbfs(meter.Rms());
    figures.clipped = meter.Clipped();
    figures.durationSeconds = seconds;
}

} // namespace

// Size for the progress meter, the high and low 32-bit halves joined; 0 for a file that can't be
// queried, which adds nothing to the total.
uint64_t FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(kavrel::LongPathForm(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// One row per written channel: the RF64 file's channels in layout order, or one per mono file in
// the plan's order. rowOfChannel maps a layout channel to its row, SIZE_MAX where nothing was
// written; excerptInput gives each row the input speaker it is searched against, or SIZE_MAX.
MeasuringRows RowsToMeasure(const MeasuringPlan& plan) {
    const auto& names = plan.channelNames;
    MeasuringRows rows;
    rows.rf64 = !plan.rf64File.empty();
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
    const size_t count = rows.report.channels.size();
    rows.rowOfChannel.assign(names.size(), SIZE_MAX);
    for (size_t row = 0; row < count; ++row)
        rows.rowOfChannel[rows.report.channels[row].index] = row;
    rows.excerptInput.assign(count, SIZE_MAX);

    VerificationReport& report = rows.report;
    report.render = IsAtmos(plan.kind);
    report.inputSpeakers = SpeakerNamesOfMask(plan.inputChannelMask);
    rows.groups = FoldDown(names, report.inputSpeakers);
    for (const auto& name : report.inputSpeakers)
        rows.inputSpeakers.push_back(SpeakerOfName(name));
    // own is the group's input member of the same speaker as the group; only the written channel
    // of that same name is searched against it.
    for (const FoldGroup& group : rows.groups) {
        const auto own = std::find_if(group.input.begin(), group.input.end(), [&](const FoldMember& member) {
            return report.inputSpeakers[member.index] == group.speaker;
        });
        for (const FoldMember& member : group.written) {
            const size_t row = rows.rowOfChannel[member.index];
            // The LFE's band, below 120 Hz, places no sample: its correlation peak spans tens of them.
            if (row != SIZE_MAX && names[member.index] == group.speaker && own != group.input.end() &&
                group.speaker != "LFE")
                rows.excerptInput[row] = own->index;
        }
        // Levels are compared when any group has an input member.
        rows.compareLevels = rows.compareLevels || !group.input.empty();
    }
    if (report.inputSpeakers.empty())
        report.notComparedReason = "FFmpeg names none of its speakers";
    else if (!rows.compareLevels)
        report.notComparedReason = "no written speaker has a counterpart in it";

    // A known input length plans the spans; otherwise the least it is known to be.
    const double length = plan.inputSeconds > 0 ? plan.inputSeconds : plan.inputSecondsAtLeast;
    rows.spanPlan = PlanSpans(length);
    report.stripSeconds = StripStepSeconds(length);
    // The board and per-row vectors are sized to the rows, so TakeFile and the sinks index them by
    // row.
    rows.board = std::make_unique<SpanBoard>(count);
    rows.outputSpans.resize(count);
    rows.outputEnd.resize(count);
    rows.outputRates.resize(count);
    rows.loudness.resize(count);
    return rows;
}

// Example: in a mono plan, channel 0 of file 3 is row 3 and any other channel has no row; in RF64,
// file channel k is row wavOrder[k], and none past the layout.
size_t RowOf(const MeasuringRows& rows, size_t file, size_t channel) {
    if (rows.rf64)
        return channel < rows.wavOrder.size() ? rows.wavOrder[channel] : SIZE_MAX;
    return channel == 0 && file < rows.report.channels.size() ? file : SIZE_MAX;
}

namespace {

SpanTaker::Sink OutputSink(const MeasuringRows& rows, size_t file, size_t key) {
    return [&rows, file, key](size_t channel, size_t span, std::vector<float> excerpt) {
        const size_t row = RowOf(rows, file, channel);
        // Only rows searched against the input: an excerpt no input's pairs would wait on the board for ever.
        if (row != SIZE_MAX && rows.excerptInput[row] != SIZE_MAX)
            rows.board->PutOutput(row, key == SpanBoard::kEndSpan ? key : span, std::move(excerpt));
    };
}

} // namespace

// Without compared levels no excerpts or sums are taken. The outputs get kOffsetWindow more than
// the input's half excerpt.
std::optional<SpanTaker> OutputSpanTaker(const MeasuringRows& rows, size_t file, int rate, size_t channels) {
    if (!rows.compareLevels)
        return std::nullopt;
    return SpanTaker(SpanGrid(rows.spanPlan, rate), channels, kExcerptSamples / 2 + kOffsetWindow,
                     OutputSink(rows, file, 0));
}

// Channels with no row are skipped; vectors shorter than the channel count leave empty strips and
// spans, and loudness and true peak are set only where one was measured.
void TakeFile(MeasuringRows& rows, size_t file, const MeteredFile& metered) {
    for (size_t k = 0; k < metered.meters.size(); ++k) {
        const size_t row = RowOf(rows, file, k);
        if (row == SIZE_MAX)
            continue;
        TakeMeter(rows.report.channels[row], metered.meters[k], metered.seconds);
        rows.report.channels[row].levelStrip = k < metered.strips.size() ? metered.strips[k] : LevelStrip{};
        rows.outputRates[row] = metered.rate;
        rows.outputSpans[row] = k < metered.spans.size() ? metered.spans[k] : std::vector<SpanSums>{};
        if (k < metered.loudness.size()) {
            rows.loudness[row] = metered.loudness[k];
            rows.report.channels[row].truePeakDbtp = ToDbfs(metered.loudness[k].TruePeak());
        }
    }
}

// Reads each written file's stretch under the input's end span straight from its WAV data, once
// input.totalSamples fixes where that span lies. A file is skipped when its header isn't read from
// the first MiB, its blockAlign differs from its frame size, or its rate differs from the input's,
// and its rows then get no end sums.
void MeterEndSpans(MeasuringRows& rows, const InputFigures& input) {
    if (input.end.empty() || input.rate <= 0)
        return;
    std::vector<unsigned char> buffer(1 << 20);
    for (size_t f = 0; f < rows.files.size(); ++f) {
        kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(rows.files[f]).c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        DWORD count = 0;
        WavLayout layout;
        if (!file || !GetFileSizeEx(file.Get(), &size) ||
            !ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) ||
            ReadWavLayout(buffer.data(), count, layout) != WavLayoutRead::Read ||
            layout.blockAlign != layout.FrameBytes() || static_cast<int>(layout.sampleRate) != input.rate)
            continue;
        const uint64_t frame = layout.FrameBytes();
        const SampleSpan end = EndSpan(SpanGrid(rows.spanPlan, input.rate), input.totalSamples);
        SpanTaker taker(SpanGrid::Single(end), layout.channels, kExcerptSamples / 2 + kOffsetWindow,
                        OutputSink(rows, f, SpanBoard::kEndSpan));
        const uint64_t dataEnd = layout.DataEnd(static_cast<uint64_t>(size.QuadPart));
        int64_t position = end.start;
        for (;;) {
            // The byte offset is the data's start plus whole frames up to position.
            const uint64_t at = layout.dataOffset + static_cast<uint64_t>(position) * frame;
            // The least of the buffer in whole frames, what is left of the span, and what the data
            // still holds. Example: six 24-bit channels make 18-byte frames, so a full buffer
            // holds 58254 frames, 1048572 bytes.
            const uint64_t want =
                std::min<uint64_t>({buffer.size() / frame * frame, static_cast<uint64_t>(end.end - position) * frame,
                                    dataEnd > at ? (dataEnd - at) / frame * frame : 0});
            if (want == 0)
                break;
            // The 64-bit offset is split across the OVERLAPPED fields so each read starts exactly
            // there.
            OVERLAPPED from{};
            from.Offset = static_cast<DWORD>(at);
            from.OffsetHigh = static_cast<DWORD>(at >> 32);
            // A read shorter than one frame ends the loop; a partial last frame is dropped by
            // count / frame.
            if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(want), &count, &from) || count < frame)
                break;
            taker.AddIntegerPcm(buffer.data(), count / frame, layout.bytesPerSample, position);
            position += static_cast<int64_t>(count / frame);
        }
        for (size_t k = 0; k < layout.channels; ++k) {
            const size_t row = RowOf(rows, f, k);
            // A row gets end sums only where the taker collected some.
            if (row != SIZE_MAX && !taker.Sums()[k].empty())
                rows.outputEnd[row] = taker.Sums()[k][0];
        }
    }
}

std::optional<InputFigures> MeasureInput(const MeasuringRows& rows, const std::wstring& inputPath,
                                         const std::atomic<bool>& stop, MeasuringProgressMeter& meter) {
    InputFigures figures;
    DialnormTally dialnorm;
    if (rows.compareLevels) {
        if (auto levels = MeterInput(rows, inputPath, stop, meter, dialnorm))
            figures = std::move(*levels);
    }
    if (stop)
        return std::nullopt;
    if (!figures.decodedSeconds) {
        // Read again from the start: a decode that gave up part way leaves a partial tally.
        dialnorm = DialnormTally{};
        figures.demuxedSeconds = DemuxedSeconds(inputPath, stop, meter, dialnorm, figures.rate);
    }
    if (stop)
        return std::nullopt;
    figures.dialnorm = dialnorm.Figures();
    return figures;
}

namespace {

// The sums of one row in one compared span: the grid's spans it joins, or the end span.
SpanSums SumsOf(const FinalSpan& span, const std::vector<SpanSums>& grid, const SpanSums& end) {
    SpanSums sums;
    // An index below 0 stands for the end span; indexes past the row's sums add nothing.
    for (long k : span.grid) {
        if (k < 0)
            sums.Add(end);
        else if (static_cast<size_t>(k) < grid.size())
            sums.Add(grid[static_cast<size_t>(k)]);
    }
    return sums;
}

} // namespace

namespace {

// The mean square of a fold-down in one compared span: each member's part of its power.
struct Folded {
    double meanSquare = 0;
    double peak = 0;
    uint64_t fewest = UINT64_MAX; // samples of the member that holds fewest, and of the one that holds most
    uint64_t most = 0;
};

// Each member adds its power times its own mean square; members with no samples add 0. Example:
// two members of power 0.5 with mean squares 0.04 and 0.02 fold to 0.03.
Folded Fold(const std::vector<FoldMember>& members, const std::function<SpanSums(size_t)>& sumsOf) {
    Folded folded;
    for (const FoldMember& member : members) {
        const SpanSums sums = sumsOf(member.index);
        folded.meanSquare += member.power * (sums.count ? sums.sumOfSquares / static_cast<double>(sums.count) : 0);
        folded.peak = std::max(folded.peak, sums.peak);
        folded.fewest = std::min(folded.fewest, sums.count);
        folded.most = std::max(folded.most, sums.count);
    }
    return folded;
}

// Example: 0.01 is −20 dB; 0 or less is −∞.
double MeanSquareDbfs(double meanSquare) {
    return meanSquare > 0 ? 10 * std::log10(meanSquare) : -INFINITY;
}

std::vector<std::string> NamesOf(const std::vector<FoldMember>& members, const std::vector<std::string>& names,
                                 const std::string& except) {
    std::vector<std::string> found;
    for (const FoldMember& member : members)
        if (names[member.index] != except)
            found.push_back(names[member.index]);
    return found;
}

// Compares one fold group: its row of the target's own name carries the group's levels, the other written members
// are compared within it. A group with a member not written or not read is not compared: its level would be short.
void TakeGroup(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input, const FoldGroup& group,
               const std::vector<FinalSpan>& spans) {
    VerificationReport& report = rows.report;
    const auto& names = plan.channelNames;
    // representative is the row of the written member named as the group's speaker.
    size_t representative = SIZE_MAX;
    bool whole = !group.input.empty();
    for (const FoldMember& member : group.written) {
        const size_t row = rows.rowOfChannel[member.index];
        // Every written member must have a row, have been read and share the input's rate.
        whole = whole && row != SIZE_MAX && report.channels[row].read && rows.outputRates[row] == input.rate;
        if (row != SIZE_MAX && names[member.index] == group.speaker)
            representative = row;
    }
    if (representative == SIZE_MAX || !whole)
        return;
    for (const FoldMember& member : group.written) {
        const size_t row = rows.rowOfChannel[member.index];
        if (row != representative)
            report.channels[row].comparedWithin = group.speaker;
    }
    ChannelFigures& channel = report.channels[representative];
    channel.foldedWritten = NamesOf(group.written, names, group.speaker);
    // Input names are listed unless the group's only input is its own speaker.
    if (!(group.input.size() == 1 && report.inputSpeakers[group.input[0].index] == group.speaker))
        channel.foldedInput = NamesOf(group.input, report.inputSpeakers, "");
    channel.folded = report.render || !group.OneToOne();

    const std::vector<SpanSums> none;
    const auto inputSums = [&](const FinalSpan& span) {
        return [&](size_t speaker) {
            return SumsOf(span, speaker < input.spans.size() ? input.spans[speaker] : none,
                          speaker < input.end.size() ? input.end[speaker] : SpanSums{});
        };
    };
    const auto outputSums = [&](const FinalSpan& span) {
        return [&](size_t index) {
            const size_t row = rows.rowOfChannel[index];
            return SumsOf(span, rows.outputSpans[row], rows.outputEnd[row]);
        };
    };
    double inputSquares = 0, outputSquares = 0, inputPeak = 0;
    uint64_t inputCount = 0, outputCount = 0;
    for (const FinalSpan& span : spans) {
        const Folded in = Fold(group.input, inputSums(span));
        const Folded out = Fold(group.written, outputSums(span));
        // need is the most samples any input member holds in the span.
        const uint64_t need = in.most;
        const SpanSums own = SumsOf(span, rows.outputSpans[representative], rows.outputEnd[representative]);
        SpanLevel level;
        level.rmsDbfs = MeanSquareDbfs(out.meanSquare);
        level.peakDbfs = ToDbfs(own.peak);
        level.inputRmsDbfs = MeanSquareDbfs(in.meanSquare);
        level.inputPeakDbfs = ToDbfs(in.peak);
        // Every written member holds the whole span.
        level.complete = need > 0 && out.fewest >= need;
        const long key = span.grid.front();
        if (rows.excerptInput[representative] != SIZE_MAX)
            level.offset = rows.board->Offset(representative, key < 0 ? SpanBoard::kEndSpan : static_cast<size_t>(key));
        channel.spans.push_back(level);
        inputSquares += in.meanSquare * static_cast<double>(need);
        inputCount += need;
        // The output side weighs each span by the samples the representative holds, up to need, so
        // a span the output cut short counts only for what it has: need 48000 with 24000 held
        // counts 24000.
        outputSquares += out.meanSquare * static_cast<double>(std::min(need, own.count));
        outputCount += std::min(need, own.count);
        inputPeak = std::max(inputPeak, in.peak);
    }
    // The overall level is the span-weighted mean: two spans of 48000 each at 0.01 and 0.0001
    // average 0.00505, about −23 dB.
    channel.inputRmsDbfs = MeanSquareDbfs(inputCount ? inputSquares / static_cast<double>(inputCount) : 0);
    channel.inputPeakDbfs = ToDbfs(inputPeak);
    channel.comparedRmsDbfs = MeanSquareDbfs(outputCount ? outputSquares / static_cast<double>(outputCount) : 0);
}

} // namespace

// The plan's length stands unless a decode or a positive demuxed length gives one; an undecoded
// input leaves levels uncompared and says why when they were to be.
void TakeInput(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input) {
    VerificationReport& report = rows.report;
    report.inputDurationSeconds = plan.inputSeconds;
    report.dialnorm = input.dialnorm;
    if (!input.decodedSeconds) {
        if (input.demuxedSeconds && *input.demuxedSeconds > 0)
            report.inputDurationSeconds = *input.demuxedSeconds;
        if (rows.compareLevels)
            report.notComparedReason = "FFmpeg cannot decode it";
        return;
    }
    report.levelsCompared = true;
    report.notComparedReason.clear();
    report.levelsRelative = plan.drcApplied;
    report.inputDurationSeconds = *input.decodedSeconds;
    // Spans are reported in seconds at the input's rate.
    const std::vector<FinalSpan> spans = FinalSpans(SpanGrid(rows.spanPlan, input.rate), input.totalSamples);
    for (const FinalSpan& span : spans)
        report.spans.push_back(
            {static_cast<double>(span.span.start) / input.rate, static_cast<double>(span.span.end) / input.rate});
    for (const FoldGroup& group : rows.groups)
        TakeGroup(rows, plan, input, group, spans);
}

namespace {

// All written channels together, each weighted by its speaker's place; nothing when no file could be read.
void TakeLoudness(MeasuringRows& rows) {
    std::vector<WeightedChannel> channels;
    for (size_t row = 0; row < rows.loudness.size(); ++row) {
        // A row has loudness only where TakeFile gave it one.
        if (rows.loudness[row])
            channels.push_back(
                {rows.report.channels[row].name, &*rows.loudness[row], LoudnessWeight(rows.report.channels[row].name)});
    }
    if (!channels.empty())
        rows.report.loudness = ProgrammeLoudness(channels);
}

// Each file's header against what the job asked for: integer PCM at the job's bits and the input's rate, one channel
// to a file, or the layout's in the RF64 file.
void CheckFileFormats(MeasuringRows& rows, const MeasuringPlan& plan, int inputRate) {
    // NeedMore gives no verdict; any other result is judged, with integerPcm true only for Read,
    // and an unknown input rate is passed as 0. In RF64 the fault goes to the header check when
    // there is one; a mono file's goes to the row of the same index.
    std::vector<unsigned char> buffer(64 << 10);
    for (size_t f = 0; f < rows.files.size(); ++f) {
        kavrel::ScopedHandle file(CreateFileW(kavrel::LongPathForm(rows.files[f]).c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD count = 0;
        if (!file || !ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr))
            continue;
        WavLayout layout;
        const WavLayoutRead read = ReadWavLayout(buffer.data(), count, layout);
        if (read == WavLayoutRead::NeedMore)
            continue;
        FileFormat found;
        found.integerPcm = read == WavLayoutRead::Read;
        found.channels = layout.channels;
        found.rate = layout.sampleRate;
        found.bits = layout.bytesPerSample * 8;
        const std::string fault =
            FormatFault(found, rows.rf64 ? static_cast<unsigned>(plan.channelNames.size()) : 1,
                        inputRate > 0 ? static_cast<unsigned>(inputRate) : 0, static_cast<unsigned>(plan.bits));
        if (rows.rf64 && rows.report.header)
            rows.report.header->formatFault = fault;
        else if (!rows.rf64 && f < rows.report.channels.size())
            rows.report.channels[f].formatFault = fault;
    }
}

} // namespace

// MeterEndSpans fills outputEnd, which TakeInput's groups read, so it must come first; strips are
// thinned and the rules applied over the finished report.
void Conclude(MeasuringRows& rows, const MeasuringPlan& plan, const InputFigures& input) {
    CheckFileFormats(rows, plan, input.rate);
    MeterEndSpans(rows, input);
    TakeInput(rows, plan, input);
    TakeLoudness(rows);
    ThinLevelStrips(rows.report);
    ApplyVerificationRules(rows.report);
}

std::optional<VerificationReport> MeasureOutputs(const MeasuringPlan& plan, const std::atomic<bool>& stop,
                                                 const MeasuringProgress& progress) {
    MeasuringRows rows = RowsToMeasure(plan);
    // Progress totals the input's bytes and every written file's.
    uint64_t total = FileBytes(plan.inputPath);
    for (const std::wstring& file : rows.files)
        total += FileBytes(file);
    MeasuringProgressMeter meter(total, progress);
    if (rows.rf64)
        rows.report.header = CheckRf64Header(plan);
    // The input first: its excerpts wait on the board for the outputs', which are searched as each is read.
    rows.board->OutputsEnded();
    const std::optional<InputFigures> input = MeasureInput(rows, plan.inputPath, stop, meter);
    // MeasureInput returns nothing only when stopped.
    if (!input)
        return std::nullopt;
    for (size_t f = 0; f < rows.files.size(); ++f) {
        // A file that can't be metered leaves its rows unread; the others go on.
        if (const auto file = MeterPcmFile(rows, f, stop, meter))
            TakeFile(rows, f, *file);
        if (stop)
            return std::nullopt;
    }
    Conclude(rows, plan, *input);
    return std::move(rows.report);
}
