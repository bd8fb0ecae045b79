#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels.h"
#include "console.h"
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

PlanResult Plan(const std::string& description) {
    const ParseResult parsed = ParsePipeline(description);
    if (!parsed.error.empty()) {
        PlanResult failed;
        failed.error = parsed.error;
        return failed;
    }
    return PlanDecode(parsed.pipeline);
}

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
        for (const char* rest : {"!", "dlbac3parse", "!", "dlbaudiodecbin", "!", "wavenc", "!", "filesink"})
            all.push_back(rest);
        const PlanResult result = Plan(JoinArguments(all));
        ASSERT_EQ(result.error, "") << arguments[0];
        EXPECT_EQ(result.plan.inputLocation, location) << arguments[0];
    }
}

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
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments[0]);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.forcePosition, c.forcePosition);
        EXPECT_EQ(line.pipeline, c.pipeline);
        EXPECT_EQ(line.error, c.error);
    }
}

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

TEST(StandInChannels, LayoutNamesMeetSourceSpeakers) {
    const std::vector<int> fiveOneSide = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kSideLeft, kSideRight};
    const std::vector<std::string> sevenOne = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"};
    EXPECT_EQ(MapChannels(fiveOneSide, sevenOne), (std::vector<int>{0, 1, 2, 3, 4, 5, -1, -1}));
    EXPECT_EQ(MapChannels(fiveOneSide, {"R", "L"}), (std::vector<int>{1, 0}));
    EXPECT_EQ(MapChannels({kFrontLeft, kFrontRight}, {"L", "R", "C", "LFE"}), (std::vector<int>{0, 1, -1, -1}));
    // A multichannel WAV holds rear surrounds before side surrounds.
    EXPECT_EQ(WavOrder(sevenOne), (std::vector<size_t>{0, 1, 2, 3, 6, 7, 4, 5}));
    const std::vector<std::string> sevenOneFour = {"L",   "R",   "C",   "LFE", "Ls",  "Rs",
                                                   "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"};
    EXPECT_EQ(SpeakerMask(sevenOneFour), 0x2D63Fu);
    EXPECT_EQ(SpeakerMask({"L", "R", "C", "LFE", "Ls", "Rs"}), 0x60Fu);
}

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
