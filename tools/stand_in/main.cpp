// A stand-in for the reference player's gst-launch-1.0.exe: the same command line, console output and files,
// decoded with FFmpeg.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "channels.h"
#include "console.h"
#include "framework/text.h"
#include "media/container.h"
#include "media/ffmpeg_owners.h"
#include "pipeline.h"

namespace {

using namespace stand_in;

// Compilation fails if any of the six checked enumerators differs from FFmpeg's AVChannel value.
static_assert(int{kSideLeft} == int{AV_CHAN_SIDE_LEFT} && int{kTopBackRight} == int{AV_CHAN_TOP_BACK_RIGHT} &&
              int{kWideLeft} == int{AV_CHAN_WIDE_LEFT} && int{kWideRight} == int{AV_CHAN_WIDE_RIGHT} &&
              int{kTopSideLeft} == int{AV_CHAN_TOP_SIDE_LEFT} && int{kTopFrontRight} == int{AV_CHAN_TOP_FRONT_RIGHT});

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        // pb stays null until avio_open succeeds. A writer whose file never opened only has its
        // context freed.
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using InputPointer = FormatContextPtr;
using OutputPointer = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPointer = CodecContextPtr;
using ResamplerPointer = std::unique_ptr<SwrContext, ResamplerFreer>;
using FramePointer = FramePtr;
using PacketPointer = PacketPtr;

// Both streams go to one pipe in the runner; flushing each write keeps their order.
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int64_t NowNanoseconds() {
    // The counter frequency is read once, on the first call, and reused after that.
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Ticks × 1e9 / frequency. With a 10 MHz counter, one tick is 100 ns.
    return static_cast<int64_t>(static_cast<double>(now.QuadPart) * 1e9 / static_cast<double>(frequency));
}

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The launcher's exit codes: -1 when an element cannot start (its file cannot be opened), 1 for an error that a
// running pipeline reports, prerolling included.
constexpr int kCannotStart = 255;
constexpr int kFailedWhileRunning = 1;

// Prints the launcher's sequence for a pipeline that never reached PAUSED: the error and the
// optional state-change block to stderr, then the teardown lines to stdout. Returns the exit code
// it was given.
int FailBeforePlaying(int exitCode, const std::string& errorBlock, const std::string& stateChangeBlock = {}) {
    PrintError(errorBlock + "ERROR: pipeline doesn't want to preroll.\n" + stateChangeBlock);
    Print("Failed to set pipeline to PAUSED.\nSetting pipeline to NULL ...\nFreeing pipeline ...\n");
    return exitCode;
}

// One open WAV output: its muxer with its file, its PCM encoder, the frame reused for each write,
// and the location and sink name used in its error messages.
struct Writer {
    OutputPointer format;
    CodecPointer encoder;
    FramePointer frame;
    std::string location;
    std::string sinkName;
};

// Runs one planned decode. Run checks the input file, opens the input and every writer, and only
// then prints the PLAYING lines. Decode reads packets, Drain pulls decoded frames, and Write mixes
// and converts them and has Encode write them. `plan` is held by reference, so the DecodePlan must
// outlive the Job.
class Job {
public:
    Job(const DecodePlan& decodePlan, bool showPosition) : plan(decodePlan), printPosition(showPosition) {}

    int Run() {
        Print("Setting pipeline to PAUSED ...\n");
        // The path is checked before FFmpeg opens it. A missing file or a directory gets filesrc's
        // not-found error and kCannotStart, not a decoder error.
        const DWORD attributes = GetFileAttributesW(WideFromBytes(CP_UTF8, plan.inputLocation).value_or(L"").c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::string source = ElementPath("filesrc", "filesrc0");
            return FailBeforePlaying(
                kCannotStart,
                FormatError(source, "Resource not found.",
                            "../plugins/elements/gstfilesrc.c(532): gst_file_src_start ()",
                            "No such file \"" + plan.inputLocation + "\""),
                FormatError(source,
                            "GStreamer error: state change failed and some element failed to post a proper error "
                            "message with the reason for the failure.",
                            "../libs/gst/base/gstbasesrc.c(3556): gst_base_src_start ()", "Failed to start"));
        }
        std::string detail = OpenInput();
        // Checked before `detail`, because OpenInput returns empty text when the parser refuses
        // the container.
        if (refusedByParser)
            return RefuseContainer();
        if (!detail.empty())
            return FailBeforePlaying(kFailedWhileRunning, DecoderError("Could not decode stream.", detail));
        // Every writer opens before playing starts. The first failure stops the run with
        // kCannotStart.
        for (const auto& output : plan.outputs) {
            std::string error = OpenWriter(output);
            if (!error.empty())
                return FailBeforePlaying(kCannotStart, error);
        }
        Print("Pipeline is PREROLLING ...\nPipeline is PREROLLED ...\nSetting pipeline to PLAYING ...\n"
              "New clock: GstSystemClock\n");
        // The base for the elapsed time that is printed and for pacing in Pace.
        playingSince = NowNanoseconds();
        // A deinterleave without branches leaves the decoded data nowhere to go.
        std::string failure = plan.outputs.empty()
                                  ? FormatError(ElementPath("filesrc", "filesrc0"), "Internal data stream error.",
                                                "../libs/gst/base/gstbasesrc.c(3132): gst_base_src_loop ()",
                                                "streaming stopped, reason not-linked (-1)")
                                  : Decode();
        // Each file's trailer is written even after a failure. Only the first failure is reported,
        // so a trailer error never replaces one from Decode.
        for (auto& writer : writers)
            if (av_write_trailer(writer.format.get()) < 0 && failure.empty())
                failure = WriteError(writer);
        // Destroying the writers closes their files through OutputCloser before the closing lines
        // are printed.
        writers.clear();
        if (!failure.empty()) {
            PrintError(failure);
            Print(FormatExecutionEnded(NowNanoseconds() - playingSince));
            Print("Setting pipeline to NULL ...\nFreeing pipeline ...\n");
            return kFailedWhileRunning;
        }
        Print("Got EOS from element \"pipeline0\".\n" + FormatExecutionEnded(NowNanoseconds() - playingSince) +
              "Setting pipeline to NULL ...\nFreeing pipeline ...\n");
        return 0;
    }

private:
    // Error blocks attributed to the decoder bin element, as the launcher names it.
    std::string DecoderError(const std::string& message, const std::string& detail) const {
        return FormatError(ElementPath("dlbaudiodecbin", "dlbaudiodecbin0"), message,
                           "../gst/dlbaudiodecbin.c(412): gst_dlb_audio_dec_bin_chain ()", detail);
    }

    // The parser searches the bytes for its sync words; a container's framing between the frames hides every one.
    int RefuseContainer() const {
        Print("Pipeline is PREROLLING ...\n");
        PrintError(FormatNoValidFrames(ElementPath(plan.parserFactory, plan.parserName)) +
                   "ERROR: pipeline doesn't want to preroll.\n");
        Print("Setting pipeline to NULL ...\nFreeing pipeline ...\n");
        return kFailedWhileRunning;
    }

    // Error blocks attributed to the writer's own filesink, naming its file.
    static std::string WriteError(const Writer& writer) {
        return FormatError(ElementPath("filesink", writer.sinkName), "Could not write to resource.",
                           "../plugins/elements/gstfilesink.c(1037): gst_file_sink_render ()",
                           "Error while writing to file \"" + writer.location + "\".");
    }

    // Returns FFmpeg's error text, or empty on success. When a parser is planned and the input is
    // a container, it sets refusedByParser instead and returns before probing streams.
    std::string OpenInput() {
        AVFormatContext* raw = nullptr;
        int error = avformat_open_input(&raw, plan.inputLocation.c_str(), nullptr, nullptr);
        if (error < 0)
            return ErrorText(error);
        input.reset(raw);
        if (!plan.parserFactory.empty() && IsContainerFormat(input->iformat->name)) {
            refusedByParser = true;
            return {};
        }
        if ((error = avformat_find_stream_info(input.get(), nullptr)) < 0)
            return ErrorText(error);
        const AVCodec* codec = nullptr;
        streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        // The first audio stream, not the one FFmpeg would rank best.
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                streamIndex = static_cast<int>(i);
                codec = avcodec_find_decoder(input->streams[i]->codecpar->codec_id);
                break;
            }
        }
        // Fails when the input has no audio stream, or no decoder for the first one.
        if (streamIndex < 0 || !codec)
            return "no decodable audio stream";
        decoder.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "threads", "auto", 0);
        if (plan.suppressDrc)
            av_dict_set(&options, "drc_scale", "0", 0);
        error = avcodec_open2(decoder.get(), codec, &options);
        av_dict_free(&options);
        if (error < 0)
            return ErrorText(error);
        // The container duration, in microseconds, becomes nanoseconds: for example 7541330000 µs
        // is 7541330000000 ns. With no duration it stays kNoTime, so no percentage is printed.
        if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
            duration = av_rescale(input->duration, 1000000000, AV_TIME_BASE);
        return {};
    }

    // Opens one output file with a started PCM encoder and a written header, and appends it to
    // `writers`. Returns a launcher-style error block on failure, or empty text.
    std::string OpenWriter(const OutputFile& output) {
        Writer writer;
        writer.location = output.location;
        writer.sinkName = output.sinkName;
        const std::string sink = ElementPath("filesink", output.sinkName);
        AVFormatContext* raw = nullptr;
        // The WAV muxer is named explicitly, whatever the file's extension.
        avformat_alloc_output_context2(&raw, nullptr, "wav", output.location.c_str());
        if (!raw)
            return FormatError(sink, "Could not open file \"" + output.location + "\" for writing.",
                               "../plugins/elements/gstfilesink.c(500): gst_file_sink_open_file ()", "no WAV writer");
        writer.format.reset(raw);
        int error = avio_open(&writer.format->pb, output.location.c_str(), AVIO_FLAG_WRITE);
        if (error < 0)
            return FormatError(sink, "Could not open file \"" + output.location + "\" for writing.",
                               "../plugins/elements/gstfilesink.c(500): gst_file_sink_open_file ()",
                               "system error: " + ErrorText(error));

        const AVCodecID id = plan.format == SampleFormat::S16   ? AV_CODEC_ID_PCM_S16LE
                             : plan.format == SampleFormat::S24 ? AV_CODEC_ID_PCM_S24LE
                                                                : AV_CODEC_ID_PCM_S32LE;
        const AVCodec* codec = avcodec_find_encoder(id);
        writer.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext& encoder = *writer.encoder;
        // S24 and S32 files both take 32-bit samples; the 24-bit PCM encoder writes the top 24
        // bits of each.
        encoder.sample_fmt = plan.format == SampleFormat::S16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
        // Depends on the decoder that OpenInput has opened, so writers can only open after the
        // input.
        encoder.sample_rate = decoder->sample_rate;
        encoder.time_base = AVRational{1, decoder->sample_rate};
        // With rf64 there is one interleaved file labelled with every name's speaker bit.
        // Otherwise each output is its own mono file.
        if (plan.rf64)
            av_channel_layout_from_mask(&encoder.ch_layout, SpeakerMask(plan.channelNames));
        else
            encoder.ch_layout = AV_CHANNEL_LAYOUT_MONO;
        // Fails if the layout's channel count differs from the number of names, or from 1 for a
        // mono file, or if the encoder will not open.
        if (static_cast<size_t>(encoder.ch_layout.nb_channels) != (plan.rf64 ? plan.channelNames.size() : 1u) ||
            (error = avcodec_open2(&encoder, codec, nullptr)) < 0)
            return DecoderError("Internal data stream error.",
                                "could not set up the " + std::string(codec->name) + " writer");
        AVStream* stream = avformat_new_stream(writer.format.get(), nullptr);
        avcodec_parameters_from_context(stream->codecpar, &encoder);
        stream->time_base = encoder.time_base;
        AVDictionary* options = nullptr;
        if (plan.rf64)
            av_dict_set(&options, "rf64", "always", 0);
        error = avformat_write_header(writer.format.get(), &options);
        av_dict_free(&options);
        if (error < 0)
            return WriteError(writer);
        writers.push_back(std::move(writer));
        return {};
    }

    // Mixes the decoded channels into the written ones and converts the samples in one libswresample pass.
    bool PrepareResampler(const AVFrame& frame) {
        // The resampler is reused while the frame's sample format and channel count stay the same.
        // Any change rebuilds it.
        if (resampler && frame.format == resamplerFormat && frame.ch_layout.nb_channels == resamplerChannels)
            return true;
        std::vector<int> speakers;
        AVChannelLayout layout{};
        // A native layout gives real speaker numbers. Otherwise the default layout for the channel
        // count is assumed.
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            av_channel_layout_copy(&layout, &frame.ch_layout);
        else
            av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
        for (int i = 0; i < frame.ch_layout.nb_channels; ++i)
            speakers.push_back(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i)));
        av_channel_layout_uninit(&layout);
        std::vector<size_t> rows;
        // In a mono plan the rows follow plan.outputs, the order the writers were opened in. The
        // nth output plane therefore feeds the nth writer.
        if (plan.rf64)
            rows = WavOrder(plan.channelNames);
        else
            for (const auto& output : plan.outputs)
                rows.push_back(output.channel);
        const std::vector<std::vector<double>> gains = MixMatrix(speakers, plan.channelNames);
        std::vector<double> matrix;
        for (size_t row : rows)
            matrix.insert(matrix.end(), gains[row].begin(), gains[row].end());

        // With a custom matrix the layouts only count channels; a gain of exactly 1 copies the samples unchanged.
        AVChannelLayout in{};
        in.order = AV_CHANNEL_ORDER_UNSPEC;
        in.nb_channels = frame.ch_layout.nb_channels;
        AVChannelLayout out{};
        out.order = AV_CHANNEL_ORDER_UNSPEC;
        out.nb_channels = static_cast<int>(rows.size());
        const bool wide = plan.format != SampleFormat::S16;
        // Interleaved for the single RF64 file, planar for mono files so that each plane is one
        // writer's buffer.
        const AVSampleFormat outFormat = plan.rf64 ? (wide ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16)
                                                   : (wide ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P);
        SwrContext* raw = nullptr;
        // Input and output share one rate, so the context only mixes and converts.
        if (swr_alloc_set_opts2(&raw, &out, outFormat, frame.sample_rate, &in,
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0)
            return false;
        resampler.reset(raw);
        if (swr_set_matrix(raw, matrix.data(), in.nb_channels) < 0 || swr_init(raw) < 0) {
            // The failed context is dropped, so the next frame tries to build it again.
            resampler.reset();
            return false;
        }
        resamplerFormat = frame.format;
        resamplerChannels = frame.ch_layout.nb_channels;
        return true;
    }

    std::string Encode(Writer& writer, AVFrame* frame) {
        if (avcodec_send_frame(writer.encoder.get(), frame) < 0)
            return WriteError(writer);
        PacketPointer packet(av_packet_alloc());
        // Takes packets until the encoder has no more. Each one is rescaled from the encoder's
        // 1/rate time base to the stream's and written.
        while (avcodec_receive_packet(writer.encoder.get(), packet.get()) == 0) {
            packet->stream_index = 0;
            av_packet_rescale_ts(packet.get(), writer.encoder->time_base, writer.format->streams[0]->time_base);
            if (av_write_frame(writer.format.get(), packet.get()) < 0)
                return WriteError(writer);
            av_packet_unref(packet.get());
        }
        return {};
    }

    std::string Write(const AVFrame& decoded) {
        if (!PrepareResampler(decoded))
            return DecoderError("Could not decode stream.", "unsupported channel layout or sample format");
        std::vector<uint8_t*> planes;
        for (auto& writer : writers) {
            // Each call replaces the writer's frame with one sized for this decoded frame. Its pts
            // counts the samples already written, in the 1/rate time base.
            writer.frame.reset(av_frame_alloc());
            AVFrame& frame = *writer.frame;
            frame.format = writer.encoder->sample_fmt;
            frame.sample_rate = writer.encoder->sample_rate;
            av_channel_layout_copy(&frame.ch_layout, &writer.encoder->ch_layout);
            frame.nb_samples = decoded.nb_samples;
            frame.pts = writtenSamples;
            if (av_frame_get_buffer(&frame, 0) < 0)
                return WriteError(writer);
            // One plane per writer: a mono writer's only plane, or the RF64 writer's interleaved
            // buffer.
            planes.push_back(frame.data[0]);
        }
        // Rates are equal, so the output capacity equals the input count.
        const int converted = swr_convert(resampler.get(), planes.data(), decoded.nb_samples,
                                          const_cast<const uint8_t**>(decoded.extended_data), decoded.nb_samples);
        if (converted < 0)
            return DecoderError("Could not decode stream.", ErrorText(converted));
        for (auto& writer : writers) {
            // The encoders get only as many samples as swr_convert produced.
            writer.frame->nb_samples = converted;
            std::string error = Encode(writer, writer.frame.get());
            if (!error.empty())
                return error;
        }
        writtenSamples += converted;
        return {};
    }

    void Pace(int64_t mediaTime) {
        const int64_t now = NowNanoseconds();
        // A position line at most every 100000000 ns, that is 100 ms.
        if (printPosition && now - lastPosition >= 100000000) {
            Print(FormatPosition(mediaTime, duration));
            lastPosition = now;
        }
        // A speed of zero or less, the default, leaves the decode unpaced.
        if (speed <= 0)
            return;
        // At speed 2, media time 10 s falls due 5 s after playing began. Sleep only when ahead of
        // that.
        const int64_t due = playingSince + static_cast<int64_t>(static_cast<double>(mediaTime) / speed);
        if (due > now)
            Sleep(static_cast<DWORD>((due - now) / 1000000));
    }

    std::string Drain() {
        FramePointer frame(av_frame_alloc());
        int result = 0;
        // After each written frame, the media time is the sample count over the rate: 48000
        // samples at 48000 Hz is 1000000000 ns.
        while ((result = avcodec_receive_frame(decoder.get(), frame.get())) == 0) {
            std::string error = Write(*frame);
            av_frame_unref(frame.get());
            if (!error.empty())
                return error;
            Pace(av_rescale(writtenSamples, 1000000000, decoder->sample_rate));
        }
        // EAGAIN asks for more input and EOF ends the flush. INVALIDDATA is taken as a damaged
        // frame and skipped.
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF && result != AVERROR_INVALIDDATA)
            return DecoderError("Could not decode stream.", ErrorText(result));
        return {};
    }

    std::string Decode() {
        // An environment variable sets the pacing speed; atof gives 0, unpaced, for text that is
        // not a number.
        if (const char* text = std::getenv("OMBRIVOX_STAND_IN_SPEED"))
            speed = std::atof(text);
        // The first position line therefore appears 100 ms after playing begins.
        lastPosition = playingSince;
        PacketPointer packet(av_packet_alloc());
        int result = 0;
        while ((result = av_read_frame(input.get(), packet.get())) >= 0) {
            if (packet->stream_index == streamIndex) {
                // Damaged packets are skipped, as a decoder that resynchronises would do.
                const int sent = avcodec_send_packet(decoder.get(), packet.get());
                if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet.get());
                    return DecoderError("Could not decode stream.", ErrorText(sent));
                }
                std::string error = Drain();
                if (!error.empty()) {
                    av_packet_unref(packet.get());
                    return error;
                }
            }
            av_packet_unref(packet.get());
        }
        // A read that ends for any reason but end of file is reported as filesrc's read error.
        if (result != AVERROR_EOF)
            return FormatError(ElementPath("filesrc", "filesrc0"), "Could not read from resource.",
                               "../plugins/elements/gstfilesrc.c(462): gst_file_src_create_read ()", ErrorText(result));
        // An empty packet puts the decoder into flushing, so the last Drain returns the frames it
        // still holds.
        avcodec_send_packet(decoder.get(), nullptr);
        std::string error = Drain();
        // An input that yields no samples at all counts as a decode failure.
        if (error.empty() && writtenSamples == 0)
            return DecoderError("Could not decode stream.", "no audio could be decoded from the input");
        return error;
    }

    const DecodePlan& plan;
    bool printPosition;
    InputPointer input;
    CodecPointer decoder;
    // -1 until OpenInput picks the first audio stream.
    int streamIndex = -1;
    bool refusedByParser = false;
    int64_t duration = kNoTime;
    std::vector<Writer> writers;
    ResamplerPointer resampler;
    // With `resampler` null, PrepareResampler builds the resampler for the first frame.
    int resamplerFormat = -1;
    int resamplerChannels = 0;
    int64_t writtenSamples = 0;
    int64_t playingSince = 0;
    int64_t lastPosition = 0;
    double speed = 0;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    // Lines end in a bare line feed through a pipe, as the launcher's do.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // FFmpeg's log stays quiet unless a debug environment variable is set, so its messages do not
    // mix into the launcher's text.
    av_log_set_level(std::getenv("OMBRIVOX_STAND_IN_DEBUG") ? AV_LOG_DEBUG : AV_LOG_QUIET);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(ToUtf8(argv[i]));
    const CommandLine line = ParseCommandLine(arguments);
    // Command-line, parse and plan errors print one message and exit with 1, before any pipeline
    // line is printed.
    if (!line.error.empty()) {
        PrintError(line.error);
        return 1;
    }
    if (line.pipeline.empty()) {
        PrintError("ERROR: pipeline could not be constructed: empty pipeline not allowed.\n");
        return 1;
    }
    const ParseResult parsed = ParsePipeline(JoinArguments(line.pipeline));
    if (!parsed.error.empty()) {
        PrintError("WARNING: erroneous pipeline: " + parsed.error + "\n");
        return 1;
    }
    const PlanResult planned = PlanDecode(parsed.pipeline);
    if (!planned.error.empty()) {
        PrintError("WARNING: erroneous pipeline: " + planned.error + "\n");
        return 1;
    }
    // Position lines go to a console by default, and through a pipe only when the command line
    // forces them.
    return Job(planned.plan, line.forcePosition || _isatty(_fileno(stdout))).Run();
}
