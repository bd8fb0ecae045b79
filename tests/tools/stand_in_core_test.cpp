#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channels.h"
#include "console.h"
#include "layouts/speakers.h"
#include "pipeline.h"

namespace {

using namespace stand_in;

// The builder's example as Windows argument rules hand it over: quotes gone, doubled backslashes still doubled.
const std::vector<std::string> kExampleArguments = {"filesrc",
                                                    R"(location=D:\\Rips\\movie.thd)",
                                                    "!",
                                                    "dlbtruehdparse",
                                                    "align-major-sync=false",
                                                    "!",
                                                    "dlbaudiodecbin",
                                                    "truehddec-presentation=16",
                                                    "truehddec-drc-mode=2",
                                                    "out-ch-config=0",
                                                    "!",
                                                    "audioconvert",
                                                    "!",
                                                    "audioresample",
                                                    "!",
                                                    "audio/x-raw,format=S24LE",
                                                    "!",
                                                    "deinterleave",
                                                    "name=d",
                                                    "d.src_0",
                                                    "!",
                                                    "queue",
                                                    "!",
                                                    "wavenc",
                                                    "!",
                                                    "filesink",
                                                    R"(location=D:\\Rips\\movie.01_L.wav)",
                                                    "d.src_1",
                                                    "!",
                                                    "queue",
                                                    "!",
                                                    "wavenc",
                                                    "!",
                                                    "filesink",
                                                    R"(location=D:\\Rips\\movie.02_R.wav)"};

// Parses the text and plans the decode only when parsing found nothing wrong. A parse error is
// moved into an otherwise empty PlanResult, so every test reads failures from one field whichever
// stage refused.
PlanResult Plan(const std::string& description) {
    const ParseResult parsed = ParsePipeline(description);
    if (!parsed.error.empty()) {
        PlanResult failed;
        failed.error = parsed.error;
        return failed;
    }
    return PlanDecode(parsed.pipeline);
}

// Joining the arguments removes one level of backslash escaping, so each doubled backslash reaches
// the plan as one. Branch d.src_N writes channel N, and sinks are named filesinkN in the order
// they appear. With S24LE caps and no audio/x-rf64 step, the plan is S24 and plain WAV.
// out-ch-config=0 gives the two names L and R.
TEST(StandInPipeline, BuilderExampleBecomesOneFilePerBranch) {
    const PlanResult result = Plan(JoinArguments(kExampleArguments));
    ASSERT_EQ(result.error, "");
    const DecodePlan& plan = result.plan;
    EXPECT_EQ(plan.inputLocation, R"(D:\Rips\movie.thd)");
    EXPECT_EQ(plan.channelConfig, 0);
    EXPECT_EQ(plan.channelNames, (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(plan.format, SampleFormat::S24);
    EXPECT_FALSE(plan.rf64);
    EXPECT_FALSE(plan.suppressDrc);
    ASSERT_EQ(plan.outputs.size(), 2u);
    EXPECT_EQ(plan.outputs[0].location, R"(D:\Rips\movie.01_L.wav)");
    EXPECT_EQ(plan.outputs[0].channel, 0u);
    EXPECT_EQ(plan.outputs[0].sinkName, "filesink0");
    EXPECT_EQ(plan.outputs[1].location, R"(D:\Rips\movie.02_R.wav)");
    EXPECT_EQ(plan.outputs[1].channel, 1u);
    EXPECT_EQ(plan.outputs[1].sinkName, "filesink1");
}

// Every case shares a head that sets ac3dec-drc-suppress twice, which must be accepted, and
// out-ch-config=7, which yields six channel names. The tails show the format staying S32 when no
// caps set one, and audio/x-rf64 after wavenc turning on RF64. They also show a single unbranched
// output on channel 0, and a deinterleave with no branches planning no outputs without an error.
TEST(StandInPipeline, ModesFormatsAndBranches) {
    const std::string head = "filesrc location=in.ac3 ! dlbac3parse enable-metadata=false ! dlbaudiodecbin "
                             "ac3dec-drc-suppress=true ac3dec-drc-suppress=true out-ch-config=7 ! ";
    struct Case {
        std::string tail;
        SampleFormat format;
        bool rf64;
        std::vector<size_t> channels;
    };
    const std::vector<Case> cases = {
        {"wavenc ! audio/x-rf64 ! filesink location=\"out.rf64.wav\"", SampleFormat::S32, true, {0}},
        {"audioconvert ! audioresample ! audio/x-raw,format=S16LE ! wavenc ! audio/x-rf64 ! filesink location=o",
         SampleFormat::S16,
         true,
         {0}},
        // Excluded channels leave gaps; branches keep their pad numbers.
        {"deinterleave name=d d.src_0 ! queue ! wavenc ! filesink location=a d.src_5 ! queue ! wavenc ! filesink "
         "location=b",
         SampleFormat::S32,
         false,
         {0, 5}},
        {"deinterleave name=d", SampleFormat::S32, false, {}},
    };
    for (const auto& c : cases) {
        const PlanResult result = Plan(head + c.tail);
        ASSERT_EQ(result.error, "") << c.tail;
        EXPECT_TRUE(result.plan.suppressDrc);
        EXPECT_EQ(result.plan.channelNames.size(), 6u);
        EXPECT_EQ(result.plan.format, c.format) << c.tail;
        EXPECT_EQ(result.plan.rf64, c.rf64) << c.tail;
        std::vector<size_t> channels;
        for (const auto& output : result.plan.outputs)
            channels.push_back(output.channel);
        EXPECT_EQ(channels, c.channels) << c.tail;
    }
}

// Each row gives the arguments after filesrc and the location the plan must end up with. Outside
// quotes a backslash drops itself and keeps the next character, so C:\Rips\movie.thd loses its
// separators. Inside quotes, escaped quotes survive. Spaces around '=' are allowed, and a second
// location replaces the first.
TEST(StandInPipeline, ValuesAreUnescapedLikeTheLauncher) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{R"(location=C:\\Rips\\movie.thd)"}, R"(C:\Rips\movie.thd)"},
        {{R"(location=C:\Rips\movie.thd)"}, "C:Ripsmovie.thd"},
        {{"location=/tmp/a dir/my movie.ac3"}, "/tmp/a dir/my movie.ac3"},
        {{R"(location="D:\\My Music\\x.thd")"}, R"(D:\My Music\x.thd)"},
        {{R"(location="say \"hi\"")"}, R"(say "hi")"},
        {{R"(location="x)"}, R"("x)"},
        {{R"(location=\"x\")"}, "x"},
        {{R"(location="\"a b\"")"}, "a b"},
        {{"location", "=", "spaced"}, "spaced"},
        {{"location=NULL", "location=a"}, "a"},
    };
    for (const auto& [arguments, location] : cases) {
        std::vector<std::string> all = {"filesrc"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // The same tail follows the source in every case, so only the location differs between
        // cases.
        for (const char* rest : {"!", "dlbac3parse", "!", "dlbaudiodecbin", "!", "wavenc", "!", "filesink"})
            all.push_back(rest);
        const PlanResult result = Plan(JoinArguments(all));
        ASSERT_EQ(result.error, "") << arguments[0];
        EXPECT_EQ(result.plan.inputLocation, location) << arguments[0];
    }
}

// An argument starting with "--" is read as an option even after the pipeline began, unless a bare
// "--" came first. --gst-plugin-path takes the next argument or an =value, and with nothing left
// it ends the line without an error. An unknown option stops the pipeline where it stood and sets
// the launcher's initialization error. "-", "" and location=-x are pipeline words.
TEST(StandInCommandLine, OptionsComeBeforeThePipeline) {
    struct Case {
        std::vector<std::string> arguments;
        bool forcePosition;
        std::vector<std::string> pipeline;
        std::string error;
    };
    const Case cases[] = {
        {{"--force-position", "filesrc", "location=-x"}, true, {"filesrc", "location=-x"}, ""},
        {{"--gst-plugin-path", "C:\\p", "filesrc"}, false, {"filesrc"}, ""},
        {{"--gst-plugin-path=C:\\p", "filesrc"}, false, {"filesrc"}, ""},
        {{"--", "--force-position", "-"}, false, {"--force-position", "-"}, ""},
        {{"", "filesrc"}, false, {"", "filesrc"}, ""},
        {{"--gst-plugin-path"}, false, {}, ""},
        {{"filesrc", "--bogus"}, false, {"filesrc"}, "Error initializing: Unknown option --bogus\n"},
    };
    for (const auto& c : cases) {
        // The trace names the first argument, guarded for a case with none.
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments[0]);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.forcePosition, c.forcePosition);
        EXPECT_EQ(line.pipeline, c.pipeline);
        EXPECT_EQ(line.error, c.error);
    }
}

// The messages are the launcher's own erroneous-pipeline texts, and link failures name elements as
// it does. An element is named by its explicit name such as d, otherwise by factory plus a
// per-factory count: dlbaudiodecbin0, wavenc0, queue0. With out-ch-config=0 there are two
// channels, so d.src_2 cannot link. F32LE caps cannot link the decoder to wavenc.
TEST(StandInPipeline, RefusesWhatTheLauncherRefuses) {
    const std::string source = "filesrc location=x ! dlbac3parse ! dlbaudiodecbin out-ch-config=0 ! ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {source + "wavenc ! autoaudiosink", "no element \"autoaudiosink\""},
        {"filesrc loc=x ! dlbac3parse", "no property \"loc\" in element \"filesrc\""},
        {"filesrc location=x name=src ! queue max-size-time=0", "no property \"max-size-time\" in element \"queue\""},
        {"filesrc location=x ! dlbaudiodecbin out-ch-config=seven",
         "could not set property \"out-ch-config\" in element \"dlbaudiodecbin\" to \"seven\""},
        {"filesrc location=x ! dlbac3parse enable-metadata=maybe",
         "could not set property \"enable-metadata\" in element \"dlbac3parse\" to \"maybe\""},
        {"filesrc location=x ! ! queue", "syntax error"},
        {"filesrc location=x ! \"queue", "syntax error"},
        {"filesrc location=x ! queue\"", "syntax error"},
        {"filesrc location=a\"b c\"d ! queue", "no element \"c\""},
        {"filesrc location=\\\"a\\\"b\\\" ! queue",
         "could not set property \"location\" in element \"filesrc\" to \"\"a\"b\"\""},
        {source + "wavenc !", "syntax error"},
        {"filesrc location=x ! dlbac3parse ! dlbaudiodecbin out-ch-config=99 ! wavenc ! filesink",
         "could not set property \"out-ch-config\" in element \"dlbaudiodecbin\" to \"99\""},
        {source + "audio/x-raw,format=F32LE ! wavenc ! filesink", "could not link dlbaudiodecbin0 to wavenc0"},
        {source + "deinterleave name=d d.src_2 ! queue ! wavenc ! filesink", "could not link d to queue0"},
        {source + "deinterleave name=d e.src_0 ! queue ! wavenc ! filesink", "no element \"e\""},
    };
    for (const auto& [description, error] : cases)
        EXPECT_EQ(Plan(description).error, error) << description;
}

// Gains in dB; the -3 dB of the downmix is half the power, 20 log10(sqrt(0.5)).
constexpr double kWhole = 0;
constexpr double kDownmix = -3.0103;
// These are the gains for a written speaker the decode lacks, taken from the decoded speaker
// nearest it, as the cases below show. An ear-level speaker gets -6 dB and a height speaker gets
// -9 dB.
constexpr double kEarLevelUpmix = -6;
constexpr double kHeightUpmix = -9;

// MixMatrix returns one row per written speaker and one column per decoded channel, each entry a
// linear gain. The cases cover upmixes that copy neighbours, the downmix of centre and surrounds
// into the fronts, and a plain reordering. They also cover decoded speakers no written name
// covers, backCenter and kUnknownSpeaker, whose entries must all be zero.
TEST(StandInChannels, RendersTheDecodeOntoTheWrittenLayout) {
    const std::vector<int> fiveOne = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kSideLeft, kSideRight};
    const std::vector<int> sevenOne = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency,
                                       kBackLeft,  kBackRight,  kSideLeft,    kSideRight};
    const int backCenter = 8;
    struct Gain {
        std::string written;
        std::string decoded;
        double decibels;
    };
    struct Case {
        const char* label;
        std::vector<int> decoded;
        std::vector<std::string> written;
        std::vector<Gain> gains; // every other pair has none
    };
    const Case cases[] = {
        {"7.1.4 over a 5.1 core",
         fiveOne,
         {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"},
         {{"L", "L", kWhole},
          {"R", "R", kWhole},
          {"C", "C", kWhole},
          {"LFE", "LFE", kWhole},
          {"Ls", "Ls", kWhole},
          {"Rs", "Rs", kWhole},
          {"Lrs", "Ls", kEarLevelUpmix},
          {"Rrs", "Rs", kEarLevelUpmix},
          {"Ltf", "L", kHeightUpmix},
          {"Rtf", "R", kHeightUpmix},
          {"Ltr", "Ls", kHeightUpmix},
          {"Rtr", "Rs", kHeightUpmix}}},
        {"9.1.2 over 7.1: wides and middle heights",
         sevenOne,
         {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lw", "Rw", "Ltm", "Rtm"},
         {{"L", "L", kWhole},
          {"R", "R", kWhole},
          {"C", "C", kWhole},
          {"LFE", "LFE", kWhole},
          {"Ls", "Ls", kWhole},
          {"Rs", "Rs", kWhole},
          {"Lrs", "Lrs", kWhole},
          {"Rrs", "Rrs", kWhole},
          {"Lw", "L", kEarLevelUpmix},
          {"Rw", "R", kEarLevelUpmix},
          {"Ltm", "Ls", kHeightUpmix},
          {"Rtm", "Rs", kHeightUpmix}}},
        {"2.0 from 5.1: the standard downmix, the LFE dropped",
         fiveOne,
         {"L", "R"},
         {{"L", "L", kWhole},
          {"L", "C", kDownmix},
          {"L", "Ls", kDownmix},
          {"R", "R", kWhole},
          {"R", "C", kDownmix},
          {"R", "Rs", kDownmix}}},
        {"5.1 from 7.1: the rears into the sides",
         sevenOne,
         {"L", "R", "C", "LFE", "Ls", "Rs"},
         {{"L", "L", kWhole},
          {"R", "R", kWhole},
          {"C", "C", kWhole},
          {"LFE", "LFE", kWhole},
          {"Ls", "Ls", kWhole},
          {"Ls", "Lrs", kDownmix},
          {"Rs", "Rs", kWhole},
          {"Rs", "Rrs", kDownmix}}},
        {"the same speakers in another order",
         fiveOne,
         {"Rs", "L", "LFE", "C", "R", "Ls"},
         {{"Rs", "Rs", kWhole},
          {"L", "L", kWhole},
          {"LFE", "LFE", kWhole},
          {"C", "C", kWhole},
          {"R", "R", kWhole},
          {"Ls", "Ls", kWhole}}},
        {"3.1 from 2.0: a missing centre shared by both fronts, no LFE",
         {kFrontLeft, kFrontRight},
         {"L", "R", "C", "LFE"},
         {{"L", "L", kWhole},
          {"R", "R", kWhole},
          {"C", "L", kEarLevelUpmix + kDownmix},
          {"C", "R", kEarLevelUpmix + kDownmix}}},
        {"2.0 from mono: downmixed, not upmixed on top",
         {kFrontCenter},
         {"L", "R"},
         {{"L", "C", kDownmix}, {"R", "C", kDownmix}}},
        {"speakers no layout names go nowhere",
         {kFrontLeft, backCenter, kUnknownSpeaker, kFrontRight},
         {"L", "R", "C"},
         {{"L", "L", kWhole},
          {"R", "R", kWhole},
          {"C", "L", kEarLevelUpmix + kDownmix},
          {"C", "R", kEarLevelUpmix + kDownmix}}},
    };
    // Each entry is checked one of three ways. A pair missing from the gains list must be exactly
    // 0, a kWhole pair exactly 1, and any other within 0.001 dB. For the missing centre,
    // kEarLevelUpmix + kDownmix is -9.0103 dB, a linear gain of 0.5 × 0.7071 ≈ 0.3536 from each
    // front.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::vector<double>> matrix = MixMatrix(c.decoded, c.written);
        ASSERT_EQ(matrix.size(), c.written.size());
        for (size_t w = 0; w < c.written.size(); ++w) {
            ASSERT_EQ(matrix[w].size(), c.decoded.size());
            for (size_t d = 0; d < c.decoded.size(); ++d) {
                SCOPED_TRACE(c.written[w] + " from decoded channel " + std::to_string(d));
                // SpeakerOfName turns the gain's decoded name into the speaker number used in
                // c.decoded, so the gain lists stay in names while the decoded layouts are
                // numbers.
                const auto expected = std::find_if(c.gains.begin(), c.gains.end(), [&](const Gain& gain) {
                    return gain.written == c.written[w] && SpeakerOfName(gain.decoded) == c.decoded[d];
                });
                if (expected == c.gains.end())
                    EXPECT_EQ(matrix[w][d], 0.0);
                else if (expected->decibels == kWhole)
                    EXPECT_EQ(matrix[w][d], 1.0); // exactly, so that libswresample copies the samples
                else
                    EXPECT_NEAR(20 * std::log10(matrix[w][d]), expected->decibels, 0.001);
            }
        }
    }
}

// WavOrder gives, for each file position, the index in the given name list: a 7.1 file takes Lrs
// and Rrs (indices 6 and 7) before Ls and Rs (4 and 5). SpeakerMask sets the WAVEFORMATEXTENSIBLE
// bit of each name. 0x60F is FL FR FC LFE SL SR, and 7.1.4 adds BL, BR and four top bits to make
// 0x2D63F.
TEST(StandInChannels, FileOrderAndMask) {
    const std::vector<std::string> sevenOne = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"};
    // A multichannel WAV holds rear surrounds before side surrounds.
    EXPECT_EQ(WavOrder(sevenOne), (std::vector<size_t>{0, 1, 2, 3, 6, 7, 4, 5}));
    const std::vector<std::string> sevenOneFour = {"L",   "R",   "C",   "LFE", "Ls",  "Rs",
                                                   "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"};
    EXPECT_EQ(SpeakerMask(sevenOneFour), 0x2D63Fu);
    EXPECT_EQ(SpeakerMask({"L", "R", "C", "LFE", "Ls", "Rs"}), 0x60Fu);
}

// Times are in nanoseconds and shown to tenths, cut rather than rounded. For example, 98000000 ns
// is 0.098 s and prints as 0:00:00.0, while its share of 2 s prints as 4.9 %. Likewise
// 3723500000000 ns is 3723.5 s, shown as 1:02:03.5, and 3723.5 / 7200 is 51.7 %. The end line
// keeps all nine nanosecond digits, and an error names its element by its pipeline path.
TEST(StandInConsole, LauncherTimeFormats) {
    EXPECT_EQ(FormatPosition(1200000000, 2000000000), "0:00:01.2 / 0:00:02.0 (60.0 %)\n");
    EXPECT_EQ(FormatPosition(98000000, 2000000000), "0:00:00.0 / 0:00:02.0 (4.9 %)\n");
    EXPECT_EQ(FormatPosition(3723500000000, 7200000000000), "1:02:03.5 / 2:00:00.0 (51.7 %)\n");
    // Cut after nine characters like any time, the unknown duration keeps its dot.
    EXPECT_EQ(FormatPosition(1200000000, kNoTime), "0:00:01.2 / 99:99:99.\n");
    EXPECT_EQ(FormatExecutionEnded(1070836), "Execution ended after 0:00:00.001070836\n");
    EXPECT_EQ(FormatError(ElementPath("filesrc", "filesrc0"), "Resource not found.", "src.c(1): f ()", "No such file"),
              "ERROR: from element /GstPipeline:pipeline0/GstFileSrc:filesrc0: Resource not found.\n"
              "Additional debug info:\nsrc.c(1): f (): /GstPipeline:pipeline0/GstFileSrc:filesrc0:\nNo such file\n");
}

} // namespace
