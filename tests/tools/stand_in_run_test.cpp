#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "framework/text.h"
#include "job/command_builder.h"
#include "layouts/speakers.h"
#include "support/pcm.h"

namespace {

// The L"" before the macro makes the concatenated literal wide, so OMBRIVOX_STAND_IN and
// OMBRIVOX_TONE_FIXTURES must be narrow string literals.
const std::wstring kStandIn = L"" OMBRIVOX_STAND_IN;
const std::wstring kTones = L"" OMBRIVOX_TONE_FIXTURES;

// Replaces every forward slash with a backslash, turning the build's paths into Windows form
// before they go into settings or command lines.
std::wstring Backslashed(std::wstring path) {
    for (auto& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct ToolRun {
    DWORD exitCode = 0;
    std::string output;
};

// Standard output and error both go to one file, as the runner gives the launcher one pipe for both.
ToolRun RunTool(std::wstring commandLine, const std::wstring& folder) {
    static int runs = 0;
    const std::wstring log = folder + L"\\console-" + std::to_wstring(++runs) + L".txt";
    // The handle is made inheritable, and CreateProcessW below passes TRUE for inheriting, so the
    // child can write its two standard streams into this file.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ADD_FAILURE() << "cannot create the console log: " << GetLastError();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION info{};
    ToolRun run;
    // CreateProcessW may write into its command-line buffer, which is why commandLine is taken by
    // value and passed through data(). CREATE_NO_WINDOW keeps the console program from opening a
    // window.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        CloseHandle(file);
        ADD_FAILURE() << "cannot start the stand-in: " << GetLastError();
        return run;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, &run.exitCode);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The log is read only after the child has exited and this process's handle is closed, so it
    // holds everything the child wrote.
    CloseHandle(file);
    run.output = ReadAll(log);
    return run;
}

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and a counter shared by the class keep folders apart, both between test
        // processes and between tests of one process.
        folder = std::wstring(temp) + L"stand-in-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(counter++);
        CreateDirectoryW(folder.c_str(), nullptr);
    }

    // Deletes only the files directly in the folder; RemoveDirectoryW then succeeds only if
    // nothing else was left in it.
    void TearDown() override {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    JobSettings Settings(const std::wstring& fixture, InputKind kind, LayoutEntry layout, int bits, bool rf64) const {
        JobSettings settings;
        settings.inputPath = Backslashed(kTones + L"/" + fixture);
        settings.outputPath = folder + L"\\movie.wavs";
        settings.kind = kind;
        settings.layout = std::move(layout);
        settings.truehdPresentation = L"2";
        settings.bits = bits;
        settings.drcEnabled = true;
        settings.rf64Enabled = rf64;
        settings.toolCommand = L"\"" + Backslashed(kStandIn) + L"\"";
        settings.pluginPrefix = L"\"" + folder + L"\\";
        return settings;
    }

    std::wstring folder;
    static inline int counter = 0;
};

// Each layout gives its label, the number that goes with it, and the speaker names in the order
// the per-channel files are numbered.
const LayoutEntry kStereo{"2.0", 0, {"L", "R"}};
const LayoutEntry kFiveOne{"5.1", 7, {"L", "R", "C", "LFE", "Ls", "Rs"}};
const LayoutEntry kSevenOne{"7.1", 11, {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"}};
const LayoutEntry kThreeOne{"3.1", 3, {"L", "R", "C", "LFE"}};
const LayoutEntry kSevenOneFour{
    "7.1.4", 16, {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"}};

// A written channel mixed from two fixture tones of equal level, so that neither need dominate.
constexpr int kSomeTone = -2;

// The written channels by layout name: one file each, or the RF64 file's channels in the order its mask gives.
std::map<std::string, std::vector<double>> WrittenChannels(const std::wstring& folder, const LayoutEntry& layout,
                                                           bool rf64) {
    // For RF64, the mask names the channels in the file's order, and the test expects as many
    // names as channels. Otherwise each name's file is movie.NN_name.wav with NN counted from 1,
    // for example movie.03_C.wav for the third name. A file with no channel leaves its name out of
    // the map, so later lookups of it fail.
    std::map<std::string, std::vector<double>> channels;
    if (rf64) {
        Pcm pcm = ReadPcm(folder + L"\\movie.rf64.wav");
        const std::vector<std::string> names = SpeakerNamesOfMask(pcm.mask);
        EXPECT_EQ(names.size(), pcm.channels.size());
        for (size_t i = 0; i < names.size() && i < pcm.channels.size(); ++i)
            channels[names[i]] = std::move(pcm.channels[i]);
        return channels;
    }
    for (size_t i = 0; i < layout.names.size(); ++i) {
        wchar_t name[64];
        std::swprintf(name, 64, L"\\movie.%02u_%hs.wav", static_cast<unsigned>(i + 1), layout.names[i].c_str());
        Pcm pcm = ReadPcm(folder + name);
        EXPECT_EQ(pcm.channels.size(), 1u) << ToUtf8(name);
        if (!pcm.channels.empty())
            channels[layout.names[i]] = std::move(pcm.channels[0]);
    }
    return channels;
}

double RmsDb(const std::vector<double>& samples) {
    double sum = 0;
    for (double sample : samples)
        sum += sample * sample;
    return samples.empty() ? -1000 : 10 * std::log10(sum / static_cast<double>(samples.size()) + 1e-100);
}

// The input's channels decoded by FFmpeg in this process, by layout name, each sample as a file of `bits` holds it
// when nothing but the sample format changes: what an unmixed written channel must hold exactly.
std::map<std::string, std::vector<double>> DecodedChannels(const std::wstring& path, int bits) {
    // drc_scale 0 turns off the FFmpeg decoder's dynamic range compression for this reference
    // decode. 16-bit jobs round to steps of 1/32768 and all others to 1/2147483648. At 16 bits,
    // 0.5 becomes 16384/32768 again and 1.0 clamps to 32767/32768. Each channel is named by the
    // mask bit of its speaker number, or "?" when that number has no name.
    const Pcm pcm = DecodePcm(path, {{"drc_scale", "0"}});
    const double scale = bits == 16 ? 32768.0 : 2147483648.0;
    std::map<std::string, std::vector<double>> channels;
    for (size_t c = 0; c < pcm.channels.size(); ++c) {
        const int speaker = pcm.speakers[c];
        const std::vector<std::string> names =
            speaker >= 0 && speaker < 64 ? SpeakerNamesOfMask(uint64_t{1} << speaker) : std::vector<std::string>{};
        std::vector<double>& out = channels[names.empty() ? "?" : names[0]];
        // Rounded to the file's integers as a conversion of the sample format alone rounds them.
        for (double sample : pcm.channels[c])
            out.push_back(std::clamp(std::nearbyint(sample * scale), -scale, scale - 1) / scale);
    }
    return channels;
}

// The job must exit 0, end with the timing line with nine nanosecond digits, and print no ERROR.
// Each file must be 24-bit 48 kHz mono, about 96000 samples (two seconds, within 2000), with its
// own fixture tone: 300 Hz in L and 500 Hz in R.
TEST_F(StandIn, BuilderExampleWritesLeftAndRight) {
    const auto command = BuildPipelineCommand(Settings(L"tone-2.0.thd", InputKind::TrueHdAtmos, kStereo, 24, false));
    const ToolRun run = RunTool(command.commandLine, folder);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex("Execution ended after [0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]{9}\n")))
        << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const std::map<std::wstring, int> files = {{L"movie.01_L.wav", 300}, {L"movie.02_R.wav", 500}};
    for (const auto& [name, tone] : files) {
        const Pcm pcm = ReadPcm(folder + L"\\" + name);
        EXPECT_EQ(pcm.codec, AV_CODEC_ID_PCM_S24LE);
        EXPECT_EQ(pcm.sampleRate, 48000);
        ASSERT_EQ(pcm.channels.size(), 1u);
        EXPECT_NEAR(static_cast<double>(pcm.channels[0].size()), 96000.0, 2000.0);
        EXPECT_EQ(DominantTone(pcm.channels[0], pcm.sampleRate), tone) << ToUtf8(name);
    }
}

// A written speaker the input lacks takes its nearest ones, a speaker the layout lacks goes into its nearest: each
// channel's own tone still dominates where it is written.
TEST_F(StandIn, EachChannelLandsInTheFileOfItsName) {
    struct Case {
        const wchar_t* fixture;
        InputKind kind;
        LayoutEntry layout;
        int bits;
        AVCodecID codec;
        std::vector<int> tones; // per layout channel; 0 = silent
    };
    // The 5.1 fixture has 300, 500, 700, 60, 1100 and 1300 Hz in L, R, C, LFE, Ls and Rs. In 7.1
    // the rears repeat the sides; in 7.1.4 the front heights repeat L and R and the rear heights
    // repeat the sides. As stereo, L and R keep their own tones over the downmixed centre and
    // surrounds. 3.1 from stereo gets a centre of L and R at equal level, so any tone passes
    // there, and the LFE must come out silent.
    const std::vector<Case> cases = {
        {L"tone-5.1.ac3", InputKind::Ac3, kFiveOne, 32, AV_CODEC_ID_PCM_S32LE, {300, 500, 700, 60, 1100, 1300}},
        {L"tone-5.1.ac3",
         InputKind::Ac3,
         kSevenOne,
         16,
         AV_CODEC_ID_PCM_S16LE,
         {300, 500, 700, 60, 1100, 1300, 1100, 1300}},
        {L"tone-5.1.ac3",
         InputKind::Ac3,
         kSevenOneFour,
         24,
         AV_CODEC_ID_PCM_S24LE,
         {300, 500, 700, 60, 1100, 1300, 1100, 1300, 300, 500, 1100, 1300}},
        {L"tone-5.1.ac3", InputKind::Ac3, kStereo, 24, AV_CODEC_ID_PCM_S24LE, {300, 500}},
        {L"tone-2.0.eac3", InputKind::Eac3Atmos, kThreeOne, 16, AV_CODEC_ID_PCM_S16LE, {300, 500, kSomeTone, 0}},
    };
    for (const auto& c : cases) {
        const std::string label = ToUtf8(c.fixture) + " as " + c.layout.label;
        const auto command = BuildPipelineCommand(Settings(c.fixture, c.kind, c.layout, c.bits, false));
        const ToolRun run = RunTool(command.commandLine, folder);
        ASSERT_EQ(run.exitCode, 0u) << label << "\n" << run.output;
        for (size_t i = 0; i < c.layout.names.size(); ++i) {
            wchar_t name[64];
            std::swprintf(name, 64, L"\\movie.%02u_%hs.wav", static_cast<unsigned>(i + 1), c.layout.names[i].c_str());
            const Pcm pcm = ReadPcm(folder + name);
            EXPECT_EQ(pcm.codec, c.codec) << label;
            ASSERT_EQ(pcm.channels.size(), 1u) << label;
            const int tone = DominantTone(pcm.channels[0], pcm.sampleRate);
            if (c.tones[i] == kSomeTone)
                EXPECT_GT(tone, 0) << label << " " << ToUtf8(name);
            else
                EXPECT_EQ(tone, c.tones[i]) << label << " " << ToUtf8(name);
        }
    }
}

// The header is checked at the same offsets LauncherRf64Header writes: RF64 at 0, ds64 at 12, fmt
// at 48, the extensible tag at 56 and the channel mask at 76. 0x63F is the 7.1 mask, FL FR FC LFE
// BL BR SL SR.
TEST_F(StandIn, Rf64HoldsEveryChannelInWavOrderWithItsMask) {
    const auto command = BuildPipelineCommand(Settings(L"tone-5.1.ac3", InputKind::Ac3, kSevenOne, 24, true));
    const ToolRun run = RunTool(command.commandLine, folder);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const std::wstring path = folder + L"\\movie.rf64.wav";
    const std::string bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 88u);
    const std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 88);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RF64");
    EXPECT_EQ(std::string(header.begin() + 12, header.begin() + 16), "ds64");
    EXPECT_EQ(std::string(header.begin() + 48, header.begin() + 52), "fmt ");
    EXPECT_EQ(header[56] | header[57] << 8, 0xFFFE); // WAVE_FORMAT_EXTENSIBLE
    const uint32_t mask = header[76] | header[77] << 8 | header[78] << 16 | static_cast<uint32_t>(header[79]) << 24;
    EXPECT_EQ(mask, 0x63Fu);

    const Pcm pcm = ReadPcm(path);
    EXPECT_EQ(pcm.codec, AV_CODEC_ID_PCM_S24LE);
    EXPECT_EQ(pcm.mask, 0x63Fu);
    ASSERT_EQ(pcm.channels.size(), 8u);
    // FL FR FC LFE BL BR SL SR: the rear pair, made from the 5.1 source's sides 6 dB down, comes before the side pair.
    const std::vector<int> tones = {300, 500, 700, 60, 1100, 1300, 1100, 1300};
    for (size_t i = 0; i < tones.size(); ++i)
        EXPECT_EQ(DominantTone(pcm.channels[i], pcm.sampleRate), tones[i]) << "channel " << i;
    // Positions 4 and 5 hold the rears, made from the sides 6 dB down, so each must read 6 dB
    // below the side at position 6 or 7 that it copies.
    EXPECT_NEAR(RmsDb(pcm.channels[4]) - RmsDb(pcm.channels[6]), -6, 0.1);
    EXPECT_NEAR(RmsDb(pcm.channels[5]) - RmsDb(pcm.channels[7]), -6, 0.1);
}

// Pearson correlation of two channels over their common length.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t count = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count; ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // A silent channel on either side gives 0 instead of a division by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// An Atmos stream's 5.1 core rendered as 7.1.4: every written speaker sounds, each one the core lacks made from the
// speaker below it at the level stated for it. The core's channels carry unrelated noise, so a source shows.
TEST_F(StandIn, AtmosCoreRenderedAsSevenOneFourFillsEverySpeaker) {
    const auto command =
        BuildPipelineCommand(Settings(L"noise-atmos-5.1.eac3", InputKind::Eac3Atmos, kSevenOneFour, 16, true));
    const ToolRun run = RunTool(command.commandLine, folder);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const auto channels = WrittenChannels(folder, kSevenOneFour, true);
    ASSERT_EQ(channels.size(), kSevenOneFour.names.size());
    // -60 dB RMS marks a speaker that sounds at all, far above the -1000 that silence reads.
    for (const auto& [name, samples] : channels)
        EXPECT_GT(RmsDb(samples), -60.0) << name;
    const struct {
        const char* written;
        const char* source;
        double decibels;
    } levels[] = {
        {"Lrs", "Ls", -6}, {"Rrs", "Rs", -6}, {"Ltf", "L", -9}, {"Rtf", "R", -9}, {"Ltr", "Ls", -9}, {"Rtr", "Rs", -9},
    };
    // A correlation above 0.999 shows the written channel is a scaled copy of that one source,
    // since the core's channels carry unrelated noise. The RMS difference then gives the gain: -6
    // dB for the rears and -9 dB for the heights.
    for (const auto& level : levels) {
        SCOPED_TRACE(std::string(level.written) + " from " + level.source);
        const std::vector<double>& written = channels.at(level.written);
        const std::vector<double>& source = channels.at(level.source);
        EXPECT_GT(Correlation(written, source), 0.999);
        // 16-bit rounding of noise 40 dB and more above it moves the level by far less than this.
        EXPECT_NEAR(RmsDb(written) - RmsDb(source), level.decibels, 0.05);
    }
}

// A speaker written from the same decoded speaker alone holds the decoder's samples unchanged, mixed job or not.
TEST_F(StandIn, UnmixedChannelsHoldTheDecodedSamplesExactly) {
    // Three jobs: 7.1.4 as 32-bit files, 5.1 as 16-bit RF64, and stereo TrueHD as 32-bit files.
    // The listed speakers are those each written layout takes from the same decoded speaker alone.
    const struct {
        const wchar_t* fixture;
        InputKind kind;
        LayoutEntry layout;
        int bits;
        bool rf64;
        std::vector<std::string> unmixed;
    } cases[] = {
        {L"tone-5.1.ac3", InputKind::Ac3, kSevenOneFour, 32, false, {"L", "R", "C", "LFE", "Ls", "Rs"}},
        {L"tone-5.1.ac3", InputKind::Ac3, kFiveOne, 16, true, {"L", "R", "C", "LFE", "Ls", "Rs"}},
        {L"tone-2.0.thd", InputKind::TrueHd, kStereo, 32, false, {"L", "R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.fixture) + " as " + c.layout.label + (c.rf64 ? " RF64" : ""));
        const auto command = BuildPipelineCommand(Settings(c.fixture, c.kind, c.layout, c.bits, c.rf64));
        const ToolRun run = RunTool(command.commandLine, folder);
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        const auto written = WrittenChannels(folder, c.layout, c.rf64);
        const auto decoded = DecodedChannels(Backslashed(kTones + L"/" + c.fixture), c.bits);
        for (const auto& name : c.unmixed) {
            ASSERT_TRUE(written.count(name) && decoded.count(name)) << name;
            const std::vector<double>& samples = written.at(name);
            const std::vector<double>& expected = decoded.at(name);
            ASSERT_EQ(samples.size(), expected.size()) << name;
            // Every unequal sample is counted instead of stopping at the first, so a failure shows
            // how many differ.
            size_t differing = 0;
            for (size_t i = 0; i < samples.size(); ++i)
                differing += samples[i] != expected[i];
            EXPECT_EQ(differing, 0u) << name << " of " << samples.size() << " samples";
        }
    }
}

// Exit codes as the launcher's: 255 when an element cannot open its file, 1 for an error the running pipeline
// reports (prerolling included) and for an erroneous pipeline.
TEST_F(StandIn, FailuresReadLikeTheLaunchersWithItsExitCodes) {
    const std::wstring tool = L"\"" + Backslashed(kStandIn) + L"\" --force-position ";
    const std::wstring input = L"\"" + kTones + L"/tone-2.0.eac3\"";
    struct Case {
        std::wstring arguments;
        DWORD exitCode;
        std::string errorMessage; // what the page's error pattern takes from the output
        std::string exactOutput;
    };
    const std::vector<Case> cases = {
        {L"filesrc location=\"Z:\\\\no\\\\such.thd\" ! dlbtruehdparse ! dlbaudiodecbin out-ch-config=0 ! wavenc ! "
         L"filesink location=x.wav",
         255, "Resource not found.", ""},
        {L"filesrc location=" + input +
             L" ! dlbac3parse ! dlbaudiodecbin out-ch-config=0 ! wavenc ! filesink "
             L"location=\"Z:\\\\no\\\\such\\\\folder\\\\x.wav\"",
         255, "Could not open file \"Z:\\no\\such\\folder\\x.wav\" for writing.", ""},
        {L"filesrc location=\"" + kStandIn +
             L"\" ! dlbac3parse ! dlbaudiodecbin out-ch-config=0 ! wavenc ! filesink location=x.wav",
         1, "Could not decode stream.", ""},
        {L"filesrc location=" + input + L" ! dlbac3parse ! dlbaudiodecbin out-ch-config=0 ! deinterleave name=d", 1,
         "Internal data stream error.", ""},
        {L"filesrc location=x ! dlbac3parse ! fakesink", 1, "",
         "WARNING: erroneous pipeline: no element \"fakesink\"\n"},
        {L"filesrc location=x ! ! filesink location=x.wav", 1, "", "WARNING: erroneous pipeline: syntax error\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(tool + c.arguments, folder);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        if (!c.exactOutput.empty()) {
            EXPECT_EQ(run.output, c.exactOutput);
            continue;
        }
        // The pattern matches within one line, and the greedy first group leaves the second group
        // the text after the last ": ". For example, "ERROR: from element
        // /GstPipeline:pipeline0/GstFileSrc:filesrc0: Resource not found." gives "Resource not
        // found.".
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.output, match, std::regex("ERROR:(.*): (.*)"))) << run.output;
        EXPECT_EQ(match[2].str(), c.errorMessage) << run.output;
        EXPECT_NE(run.output.find("Additional debug info:\n"), std::string::npos);
    }
}

// The parsers find no frame of their format between a container's framing, so the launcher needs the bare stream.
TEST_F(StandIn, ParserRefusesContainerBytesAsTheLaunchersParserDoes) {
    const struct {
        const wchar_t* fixture;
        InputKind kind;
        const char* parser;
    } cases[] = {
        {L"tone-5.1-ac3.mka", InputKind::Ac3, "GstDlbAc3Parse:dlbac3parse0"},
        {L"tone-2.0-eac3.mp4", InputKind::Eac3Atmos, "GstDlbAc3Parse:dlbac3parse0"},
        {L"tone-2.0-thd.m2ts", InputKind::TrueHd, "GstDlbTrueHdParse:dlbtruehdparse0"},
    };
    // Each container fixture goes to the bare-stream parser of its kind, which must fail
    // prerolling with exactly the launcher's lines and exit code 1 and create no output file.
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.fixture));
        const auto command = BuildPipelineCommand(Settings(c.fixture, c.kind, kStereo, 32, false));
        const ToolRun run = RunTool(command.commandLine, folder);
        EXPECT_EQ(run.exitCode, 1u);
        const std::string element = std::string("/GstPipeline:pipeline0/") + c.parser;
        EXPECT_EQ(run.output, "Setting pipeline to PAUSED ...\n"
                              "Pipeline is PREROLLING ...\n"
                              "ERROR: from element " +
                                  element +
                                  ": No valid frames found before end of stream\n"
                                  "Additional debug info:\n"
                                  "../libs/gst/base/gstbaseparse.c(3685): gst_base_parse_loop (): " +
                                  element +
                                  "\n"
                                  "ERROR: pipeline doesn't want to preroll.\n"
                                  "Setting pipeline to NULL ...\n"
                                  "Freeing pipeline ...\n");
        EXPECT_EQ(GetFileAttributesW((folder + L"\\movie.01_L.wav").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(StandIn, SlowedRunReportsPositionLines) {
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", L"4");
    const auto command = BuildPipelineCommand(Settings(L"tone-2.0.eac3", InputKind::Eac3Atmos, kStereo, 32, true));
    const ToolRun run = RunTool(command.commandLine, folder);
    SetEnvironmentVariableW(L"OMBRIVOX_STAND_IN_SPEED", nullptr);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    // Matches position lines as FormatPosition prints them for this two-second input, counted
    // across the whole log; at least two show that progress is reported more than once.
    const std::regex line("[0-9]:[0-9]{2}:[0-9]{2}\\.[0-9] / 0:00:02\\.0 \\([0-9]{1,3}\\.[0-9] %\\)\n");
    const auto count =
        std::distance(std::sregex_iterator(run.output.begin(), run.output.end(), line), std::sregex_iterator());
    EXPECT_GE(count, 2) << run.output;
}

} // namespace
