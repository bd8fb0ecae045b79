// Whole jobs whose outputs are compared with the input through a fold-down: Atmos renders against FFmpeg's decode
// of the core, layouts smaller than the input against a downmix of it; then the job's files replayed with faults a
// renderer or decoder could leave.
#include "job/job_fixture.h"

#include <cmath>
#include <cstring>
#include <map>

#include "job/plan_measuring.h"
#include "page/status_bar.h"
#include "verify/measuring.h"
#include "verify/report.h"

namespace {

using Files = std::map<std::string, std::string>; // layout channel name -> the file's bytes

// 16-bit samples of a mono WAV file, from `from` seconds to `to`, replaced by `edit` of each.
template <typename Edit> void EachSample(std::string& wav, double from, double to, Edit edit) {
    const size_t data = DataOffset(wav);
    const size_t first = data + 2 * static_cast<size_t>(from * 48000);
    const size_t last = std::min(wav.size(), data + 2 * static_cast<size_t>(to * 48000));
    for (size_t at = first; at + 1 < last; at += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, wav.data() + at, 2);
        sample = edit(sample);
        std::memcpy(wav.data() + at, &sample, 2);
    }
}

void Silence(std::string& wav, double from, double to) {
    EachSample(wav, from, to, [](int16_t) { return int16_t{0}; });
}

// Every sample `count` places later, the length kept: a decoder's or renderer's latency.
void Delay(std::string& wav, size_t count) {
    const size_t data = DataOffset(wav);
    const size_t bytes = 2 * count;
    wav.insert(data, bytes, '\0');
    wav.resize(wav.size() - bytes);
}

void Scale(std::string& wav, double gain) {
    EachSample(wav, 0, 1e9, [gain](int16_t sample) { return static_cast<int16_t>(std::lround(sample * gain)); });
}

class RenderCheckTest : public DecodeJobTest {
protected:
    // Runs the job the page is set up for; the files it wrote, by channel name.
    Files RunAndKeep() {
        const JobRun run = RunJob();
        EXPECT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes.empty() ? L"" : run.boxes[0].caption, L"Success！");
        Files files;
        const DecodeJob& job = *Page().Job();
        for (const ChannelFile& file : job.Command().channelFiles)
            files[job.Snapshot().settings.layout.names[file.channel]] = ReadAll(file.path);
        return files;
    }

    // Measures `files` as the outputs of the page's last job, under `plan` as the job made it, then `adjust`ed.
    VerificationReport Replay(const Files& files, const std::function<void(MeasuringPlan&)>& adjust = {}) {
        const DecodeJob& job = *Page().Job();
        for (const ChannelFile& file : job.Command().channelFiles)
            EXPECT_TRUE(WriteAll(file.path, files.at(job.Snapshot().settings.layout.names[file.channel])));
        MeasuringPlan plan = PlanMeasuring(job.Snapshot(), job.Command());
        if (adjust)
            adjust(plan);
        const std::atomic<bool> never{false};
        const std::optional<VerificationReport> report = MeasureOutputs(plan, never);
        EXPECT_TRUE(report);
        return report.value_or(VerificationReport{});
    }
};

const ChannelFigures& Named(const VerificationReport& report, const std::string& name) {
    for (const ChannelFigures& channel : report.channels)
        if (channel.name == name)
            return channel;
    static const ChannelFigures none;
    ADD_FAILURE() << "no channel " << name;
    return none;
}

// A 7.1.4 render of an E-AC-3 stream with Atmos, whose 5.1 core is pink noise at a level per channel: the render is
// folded onto the core and judged against it, its heights and rears within the speakers below them.
TEST_F(RenderCheckTest, AnAtmosRenderIsComparedWithTheCore) {
    Drop(Tone(L"noise-atmos-5.1.eac3"));
    SelectLayout(L"7.1.4");
    SetBits(16);
    SetOutput(Output(L"movie.wavs"));
    const Files clean = RunAndKeep();
    ASSERT_EQ(clean.size(), 12u);
    EXPECT_EQ(StatusText(main, kJobStatusPart), L"12 channels: all present, 0 clipped");

    const picojson::value json = ReadJson(Output(L"movie.report.json"));
    EXPECT_TRUE(json.get("levels_compared_with_input").get<bool>());
    EXPECT_TRUE(json.get("render_compared_with_core").get<bool>());
    EXPECT_TRUE(json.get("warnings").get<picojson::array>().empty());
    const std::map<std::string, std::string> within = {{"Lrs", "Ls"}, {"Rrs", "Rs"}, {"Ltf", "L"},
                                                       {"Rtf", "R"},  {"Ltr", "Ls"}, {"Rtr", "Rs"}};
    for (const picojson::value& channel : json.get("channels").get<picojson::array>()) {
        const std::string name = channel.get("name").get<std::string>();
        SCOPED_TRACE(name);
        // The render carries sound in every speaker, the heights and rears too.
        EXPECT_GT(channel.get("rms_dbfs").get<double>(), -70);
        if (within.count(name)) {
            EXPECT_EQ(channel.get("compared_within").get<std::string>(), within.at(name));
            EXPECT_TRUE(channel.get("input_rms_dbfs").is<picojson::null>()) << "no counterpart of its own";
            continue;
        }
        EXPECT_TRUE(channel.get("compared_within").is<picojson::null>());
        EXPECT_TRUE(channel.get("folded").get<bool>());
        EXPECT_NEAR(channel.get("compared_rms_dbfs").get<double>(), channel.get("input_rms_dbfs").get<double>(), 2)
            << "the stand-in's render folds back onto its core within its own heights' and rears' share";
        EXPECT_EQ(channel.get("offset_samples").to_str(), name == "LFE" ? "null" : "0") << "the LFE places no sample";
    }
    EXPECT_EQ(Named(Replay(clean), "Ls").foldedWritten, (std::vector<std::string>{"Lrs", "Ltr"}));

    const struct {
        const char* name;
        std::function<void(Files&)> edit;
        std::vector<std::string> warnings;
        std::optional<int> common;
    } cases[] = {
        {"the front L silent for a minute, its height playing on",
         [](Files& f) { Silence(f["L"], 5, 65); },
         {"L is silent 0:00:06-0:01:03 where the input has sound"},
         0},
        {"the side surrounds swapped, rears and heights in place",
         [](Files& f) { std::swap(f["Ls"], f["Rs"]); },
         {"Ls and Rs are swapped: each has the level of the other in the input"},
         0},
        {"every channel 1536 samples late: the renderer's latency",
         [](Files& f) {
             for (auto& [name, wav] : f)
                 Delay(wav, 1536);
         },
         {},
         1536},
        {"and C 40 samples later still",
         [](Files& f) {
             for (auto& [name, wav] : f)
                 Delay(wav, name == "C" ? 1576 : 1536);
         },
         {"C starts 40 samples late against the other channels"},
         1536},
        {"the heights silent throughout",
         [](Files& f) {
             for (const char* name : {"Ltf", "Rtf", "Ltr", "Rtr"})
                 Silence(f[name], 0, 1e9);
         },
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files files = clean;
        c.edit(files);
        const VerificationReport report = Replay(files);
        EXPECT_EQ(report.warnings, c.warnings);
        EXPECT_EQ(report.commonOffsetSamples, c.common);
    }
}

// A 2.0 job from a 5.1 input is compared with FFmpeg's decode folded to two speakers as a standard downmix does.
TEST_F(RenderCheckTest, ALayoutSmallerThanTheInputIsComparedWithItsDownmix) {
    Drop(Tone(L"levels-5.1.ac3"));
    SelectLayout(L"2.0");
    SetBits(16);
    SetOutput(Output(L"movie.wavs"));
    const Files clean = RunAndKeep();
    EXPECT_EQ(StatusText(main, kJobStatusPart), L"2 channels: all present, 0 clipped");
    const VerificationReport report = Replay(clean);
    EXPECT_TRUE(report.levelsCompared);
    EXPECT_EQ(Named(report, "L").foldedInput, (std::vector<std::string>{"L", "C", "Ls"}));

    Files swapped = clean;
    std::swap(swapped["L"], swapped["R"]);
    EXPECT_EQ(VerificationSummary(Replay(swapped)), "2 channels: all present, 0 clipped, L/R swapped");
}

// Sound in the centre alone: five channels silent where the input's are too, which is no fault.
TEST_F(RenderCheckTest, ChannelsSilentAsInTheInputAreNoFault) {
    Drop(Tone(L"centre-only-5.1.ac3"));
    SetOutput(Output(L"movie.wavs"));
    RunAndKeep();
    EXPECT_EQ(StatusText(main, kJobStatusPart), L"6 channels: L, R, LFE, Ls, Rs silent, as in the input, 0 clipped");
    const picojson::value json = ReadJson(Output(L"movie.report.json"));
    EXPECT_TRUE(json.get("warnings").get<picojson::array>().empty());
    for (const picojson::value& channel : json.get("channels").get<picojson::array>())
        EXPECT_EQ(channel.get("silence_allowed").get<bool>(), channel.get("name").get<std::string>() != "C");
}

// What the job asked for and what measuring allows: the files' format, DRC's common gain, and a summary that says
// when nothing was compared.
TEST_F(RenderCheckTest, TheJobsOwnChoicesAreWhatTheFilesAreJudgedBy) {
    Drop(Tone(L"levels-5.1.ac3"));
    SetBits(16);
    SetChecked(IDC_DRC, true);
    SetOutput(Output(L"movie.wavs"));
    const Files clean = RunAndKeep();

    const VerificationReport asked24 = Replay(clean, [](MeasuringPlan& plan) { plan.bits = 24; });
    EXPECT_EQ(Named(asked24, "L").formatFault, "16-bit, not 24-bit");
    EXPECT_NE(VerificationSummary(asked24).find("L, R, C, LFE, Ls, Rs not as asked"), std::string::npos)
        << VerificationSummary(asked24);

    // AC-3's decoder is told to keep DRC off whatever the box says: a gain on every channel is a fault.
    Files quieter = clean;
    for (auto& [name, wav] : quieter)
        Scale(wav, 0.5);
    const VerificationReport ac3 = Replay(quieter);
    EXPECT_NE(VerificationSummary(ac3).find("L, R, C, LFE, Ls misrouted"), std::string::npos)
        << VerificationSummary(ac3);
    const VerificationReport applied = Replay(quieter, [](MeasuringPlan& plan) { plan.drcApplied = true; });
    EXPECT_EQ(VerificationSummary(applied), "6 channels: Rs silent, as in the input, 0 clipped");

    const VerificationReport undecodable =
        Replay(clean, [](MeasuringPlan& plan) { plan.inputPath = Media(L"truehd-atmos.thd"); });
    EXPECT_FALSE(undecodable.levelsCompared);
    EXPECT_EQ(VerificationSummary(undecodable),
              "6 channels: Rs silent; not compared with the input: FFmpeg cannot decode it");
}

std::wstring TrueHd(const wchar_t* name) {
    return WindowsPath(OMBRIVOX_TRUEHD_FIXTURES) + L"\\" + name;
}

// Multichannel TrueHD, bare and in MKA, decoded by the launcher and by FFmpeg and compared span by span; the layouts
// offered are the TrueHD ones up to the input's own.
TEST_F(RenderCheckTest, MultichannelTrueHdIsDecodedAndComparedEndToEnd) {
    const struct {
        const wchar_t* input;
        size_t layouts;
        const wchar_t* summary;
    } cases[] = {
        {L"programme-5.1.thd", 2, L"6 channels: all present, 0 clipped"},
        {L"programme-5.1-thd.mka", 2, L"6 channels: all present, 0 clipped"},
        {L"programme-7.1.thd", 3, L"8 channels: all present, 0 clipped"},
        {L"programme-7.1-thd.mka", 3, L"8 channels: all present, 0 clipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.input));
        Drop(TrueHd(c.input));
        EXPECT_EQ(SendMessageW(Item(IDC_CHANNELS), CB_GETCOUNT, 0, 0), static_cast<LRESULT>(c.layouts));
        SetBits(16);
        SetOutput(Output(L"movie.wavs"));
        RunAndKeep();
        EXPECT_EQ(StatusText(main, kJobStatusPart), c.summary);
        const picojson::value json = ReadJson(Output(L"movie.report.json"));
        EXPECT_TRUE(json.get("levels_compared_with_input").get<bool>());
        EXPECT_GE(json.get("compared_spans").get<double>(), 20) << "70 s in tiles of 3 s";
        EXPECT_TRUE(json.get("loudness").get("integrated_lufs").is<double>());
        for (const picojson::value& channel : json.get("channels").get<picojson::array>()) {
            const std::string name = channel.get("name").get<std::string>();
            SCOPED_TRACE(name);
            EXPECT_NEAR(channel.get("compared_rms_dbfs").get<double>(), channel.get("input_rms_dbfs").get<double>(),
                        0.1);
            EXPECT_FALSE(channel.get("folded").get<bool>()) << "the same speakers decoded twice";
            EXPECT_EQ(channel.get("offset_samples").to_str(), name == "LFE" ? "null" : "0");
        }
    }
}

TEST_F(RenderCheckTest, ATrueHdDropoutAndALateChannelAreBothNamed) {
    Drop(TrueHd(L"programme-5.1.thd"));
    SetBits(16);
    SetOutput(Output(L"movie.wavs"));
    Files files = RunAndKeep();
    Silence(files["Ls"], 5, 65);
    Delay(files["R"], 50);
    const VerificationReport report = Replay(files);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"R starts 50 samples late against the input",
                                                         "Ls is silent 0:00:06-0:01:03 where the input has sound"}));
    EXPECT_EQ(VerificationSummary(report), "6 channels: Ls silent 0:00:06-0:01:03, R 50 samples late");
}

} // namespace
