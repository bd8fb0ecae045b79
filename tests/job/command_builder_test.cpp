/*
 * Checks the GStreamer launch line that BuildPipelineCommand makes from JobSettings. The line
 * holds the quoted launcher and plug-in path, a file source, a parser and decoder chosen by input
 * kind and DRC, the output channel configuration and an optional sample-format conversion, then
 * either one RF64 file or one WAV sink per included channel. The returned PipelineCommand also
 * carries the parser and decoder pieces and, for RF64, the unescaped file path. ExampleSettings
 * gives a two-channel TrueHD Atmos job that each test varies, and Tail cuts the line after the
 * configuration number so tests compare only the conversion and sinks.
 */
#include "job/command_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::wstring kTool = L"\"C:\\Program Files\\Dolby\\Dolby Reference Player\\gst-launch-1.0.exe\"";
// kPrefix opens a quote that the "gst-plugins\" " in kHead closes, so the plug-in path comes out
// as one quoted argument.
const std::wstring kPrefix = L"\"C:\\Program Files\\Dolby\\Dolby Reference Player\\";
const std::wstring kHead = kTool + L" --force-position --gst-plugin-path " + kPrefix + L"gst-plugins\" ";

// The label is left empty; id becomes the out-ch-config number, and names give the channel file
// suffixes.
LayoutEntry Layout(int id, std::vector<std::string> names) {
    return {"", id, std::move(names)};
}

// The baseline job: an Atmos kind, so presentation 16 is used with no truehdPresentation set, 24
// bits, DRC on, RF64 off and both channels included.
JobSettings ExampleSettings() {
    JobSettings s;
    s.inputPath = L"D:\\Rips\\movie.thd";
    s.outputPath = L"D:\\Rips\\movie.wavs";
    s.kind = InputKind::TrueHdAtmos;
    s.layout = Layout(0, {"L", "R"});
    s.bits = 24;
    s.drcEnabled = true;
    s.rf64Enabled = false;
    s.channelIncluded = {true, true};
    s.toolCommand = kTool;
    s.pluginPrefix = kPrefix;
    return s;
}

// The part of the command line that follows the configuration number.
std::wstring Tail(const PipelineCommand& command) {
    const std::wstring marker = L"out-ch-config=";
    const size_t at = command.commandLine.find(marker);
    // Starts after the first " ! " that follows the marker, so the result opens with the
    // conversion, or with the sinks when there is none.
    return command.commandLine.substr(command.commandLine.find(L" ! ", at) + 3);
}

TEST(PipelineCommand, ExampleIsByteExact) {
    const auto command = BuildPipelineCommand(ExampleSettings());
    // Paths inside the pipeline have their backslashes doubled. Each channel file is the output
    // base without ".wavs" plus a two-digit, 1-based index and the channel name, as in
    // "movie.02_R.wav".
    EXPECT_EQ(command.commandLine,
              kHead + LR"(filesrc location="D:\\Rips\\movie.thd" ! dlbtruehdparse align-major-sync=false ! )"
                      LR"(dlbaudiodecbin truehddec-presentation=16 truehddec-drc-mode=2 out-ch-config=0 ! )"
                      LR"(audioconvert ! audioresample ! audio/x-raw,format=S24LE ! deinterleave name=d )"
                      LR"(d.src_0 ! queue ! wavenc ! filesink location="D:\\Rips\\movie.01_L.wav" )"
                      LR"(d.src_1 ! queue ! wavenc ! filesink location="D:\\Rips\\movie.02_R.wav")");
    EXPECT_EQ(command.parserElement, L"dlbtruehdparse align-major-sync=false ! ");
    EXPECT_EQ(command.decoderElement, L"dlbaudiodecbin truehddec-presentation=16 truehddec-drc-mode=2 ");
    // Without RF64, no single file path is reported.
    EXPECT_EQ(command.rf64OutputPath, L"");
}

TEST(PipelineCommand, Rf64ExampleWritesOneFileWhateverTheCheckBoxes) {
    auto settings = ExampleSettings();
    settings.rf64Enabled = true;
    // With RF64 there is no deinterleave: wavenc feeds an audio/x-rf64 stage that writes one file
    // named base + ".rf64.wav".
    const std::wstring expected =
        kHead + LR"(filesrc location="D:\\Rips\\movie.thd" ! dlbtruehdparse align-major-sync=false ! )"
                LR"(dlbaudiodecbin truehddec-presentation=16 truehddec-drc-mode=2 out-ch-config=0 ! )"
                LR"(audioconvert ! audioresample ! audio/x-raw,format=S24LE ! )"
                LR"(wavenc ! audio/x-rf64 ! filesink location="D:\\Rips\\movie.rf64.wav")";
    // Clearing every channel changes nothing in RF64 mode.
    for (const auto& included : {std::vector<bool>{true, true}, std::vector<bool>{false, false}}) {
        settings.channelIncluded = included;
        const auto command = BuildPipelineCommand(settings);
        EXPECT_EQ(command.commandLine, expected);
        EXPECT_EQ(command.rf64OutputPath, LR"(D:\Rips\movie.rf64.wav)") << "the file's own path, for the header patch";
    }
}

struct KindCase {
    InputKind kind;
    bool drc;
    const wchar_t* parser;
    const wchar_t* decoder;
};

// AC-3 and E-AC-3 Atmos share dlbac3parse, and both TrueHD kinds share dlbtruehdparse. Plain
// TrueHD takes its presentation from the settings while both Atmos kinds use 16. TrueHD kinds add
// truehddec-drc-mode=2 with DRC on, and E-AC-3 Atmos adds ac3dec-drc-suppress=true with DRC off.
const KindCase kKinds[] = {
    {InputKind::Ac3, false, L"dlbac3parse enable-metadata=false ! ",
     L"dlbaudiodecbin ac3dec-drc-suppress=true ac3dec-drc-suppress=true "},
    {InputKind::Ac3, true, L"dlbac3parse enable-metadata=false ! ", L"dlbaudiodecbin ac3dec-drc-suppress=true "},
    {InputKind::TrueHd, false, L"dlbtruehdparse align-major-sync=false ! ",
     L"dlbaudiodecbin truehddec-presentation=6 "},
    {InputKind::TrueHd, true, L"dlbtruehdparse align-major-sync=false ! ",
     L"dlbaudiodecbin truehddec-presentation=6 truehddec-drc-mode=2 "},
    {InputKind::TrueHdAtmos, false, L"dlbtruehdparse align-major-sync=false ! ",
     L"dlbaudiodecbin truehddec-presentation=16 "},
    {InputKind::TrueHdAtmos, true, L"dlbtruehdparse align-major-sync=false ! ",
     L"dlbaudiodecbin truehddec-presentation=16 truehddec-drc-mode=2 "},
    {InputKind::Eac3Atmos, false, L"dlbac3parse enable-metadata=false ! ",
     L"dlbaudiodecbin truehddec-presentation=16 ac3dec-drc-suppress=true "},
    {InputKind::Eac3Atmos, true, L"dlbac3parse enable-metadata=false ! ", L"dlbaudiodecbin truehddec-presentation=16 "},
};

TEST(PipelineCommand, ParserAndDecoderFollowKindAndDrc) {
    for (const auto& c : kKinds) {
        auto settings = ExampleSettings();
        settings.kind = c.kind;
        settings.drcEnabled = c.drc;
        // Presentation "6" shows which kinds take it from the settings, and layout id 7 must
        // appear as out-ch-config=7 right after the decoder.
        settings.truehdPresentation = L"6";
        settings.layout = Layout(7, {"L", "R", "C", "LFE", "Ls", "Rs"});
        const auto command = BuildPipelineCommand(settings);
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " drc " << c.drc);
        EXPECT_EQ(command.parserElement, c.parser);
        EXPECT_EQ(command.decoderElement, c.decoder);
        const std::wstring expectedMiddle =
            LR"(movie.thd" ! )" + std::wstring(c.parser) + c.decoder + L"out-ch-config=7 ! ";
        EXPECT_NE(command.commandLine.find(expectedMiddle), std::wstring::npos) << command.commandLine.size();
    }
}

TEST(PipelineCommand, BitDepthChoosesTheConversion) {
    // Only 16 and 24 bits add a conversion, to S16LE or S24LE. For 32, 0 and 20 the next piece
    // follows the configuration directly, in both output modes.
    const struct {
        int bits;
        const wchar_t* conversion;
    } cases[] = {
        {16, L"audioconvert ! audioresample ! audio/x-raw,format=S16LE ! "},
        {24, L"audioconvert ! audioresample ! audio/x-raw,format=S24LE ! "},
        {32, L""},
        {0, L""},
        {20, L""},
    };
    for (const auto& c : cases) {
        for (bool rf64 : {false, true}) {
            auto settings = ExampleSettings();
            settings.bits = c.bits;
            settings.rf64Enabled = rf64;
            const std::wstring next = rf64 ? L"wavenc ! audio/x-rf64 ! filesink location=\"" : L"deinterleave name=d";
            // rfind with position 0 returns 0 only when Tail starts with the expected text.
            EXPECT_EQ(Tail(BuildPipelineCommand(settings)).rfind(std::wstring(c.conversion) + next, 0), 0u)
                << "bits " << c.bits << " rf64 " << rf64;
        }
    }
}

TEST(PipelineCommand, ChannelSelectionLeavesGapsNeverShifts) {
    // A cleared channel loses its branch, but the others keep their own source pad and file
    // number, so C stays d.src_2 and 03_C. Rows past the end of channelIncluded count as included,
    // and with every channel cleared only the deinterleave is left.
    const struct {
        const char* name;
        std::vector<bool> included;
        std::wstring tail;
    } cases[] = {
        {"middle cleared",
         {true, false, true},
         LR"(deinterleave name=d d.src_0 ! queue ! wavenc ! filesink location="o.01_L.wav" )"
         LR"(d.src_2 ! queue ! wavenc ! filesink location="o.03_C.wav")"},
        {"first cleared",
         {false, true, true},
         LR"(deinterleave name=d d.src_1 ! queue ! wavenc ! filesink location="o.02_R.wav" )"
         LR"(d.src_2 ! queue ! wavenc ! filesink location="o.03_C.wav")"},
        {"all cleared", {false, false, false}, L"deinterleave name=d"},
        {"missing rows count as included",
         {false},
         LR"(deinterleave name=d d.src_1 ! queue ! wavenc ! filesink location="o.02_R.wav" )"
         LR"(d.src_2 ! queue ! wavenc ! filesink location="o.03_C.wav")"},
    };
    for (const auto& c : cases) {
        auto settings = ExampleSettings();
        // 32 bits leaves out the conversion, so Tail starts at the deinterleave.
        settings.bits = 32;
        settings.outputPath = L"o.wavs";
        settings.layout = Layout(2, {"L", "R", "C"});
        settings.channelIncluded = c.included;
        const auto command = BuildPipelineCommand(settings);
        EXPECT_EQ(Tail(command), c.tail) << c.name;
        // Nothing trails the last piece.
        EXPECT_NE(command.commandLine.back(), L' ') << c.name;
    }
}

// Pads count from 0 and file numbers from 1 with two digits, so the ninth channel is src_8 with
// 09_Ltf and the tenth is src_9 with 10_Rtf; the twelfth ends the line.
TEST(PipelineCommand, MoreThanNineChannelsNumberFromTen) {
    auto settings = ExampleSettings();
    settings.bits = 32;
    settings.outputPath = L"m.wavs";
    settings.layout = Layout(16, {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf", "Ltr", "Rtr"});
    settings.channelIncluded.assign(12, true);
    const auto command = BuildPipelineCommand(settings);
    EXPECT_NE(command.commandLine.find(L"out-ch-config=16 ! deinterleave name=d d.src_0 "), std::wstring::npos);
    EXPECT_NE(command.commandLine.find(LR"( d.src_8 ! queue ! wavenc ! filesink location="m.09_Ltf.wav")"),
              std::wstring::npos);
    EXPECT_NE(command.commandLine.find(LR"( d.src_9 ! queue ! wavenc ! filesink location="m.10_Rtf.wav")"),
              std::wstring::npos);
    EXPECT_NE(command.commandLine.find(LR"( d.src_10 ! queue ! wavenc ! filesink location="m.11_Ltr.wav")"),
              std::wstring::npos);
    const std::wstring last = LR"( d.src_11 ! queue ! wavenc ! filesink location="m.12_Rtr.wav")";
    ASSERT_GE(command.commandLine.size(), last.size());
    EXPECT_EQ(command.commandLine.substr(command.commandLine.size() - last.size()), last);
}

TEST(PipelineCommand, PathsAreEscapedAndOutputExtensionDropped) {
    // Backslashes in the file source and sinks are doubled and forward slashes kept. The output
    // loses an extension only when its dot is in the last component, so "D:\a.b\movie" and
    // "D:/rips.v2/movie" keep their folder dots and "m.x.wavs" drops only ".wavs". An empty output
    // gives ".01_L.wav".
    const struct {
        const wchar_t* input;
        const wchar_t* output;
        const wchar_t* location;  // expected escaped input
        const wchar_t* firstFile; // expected escaped name of channel 1
    } cases[] = {
        {L"\\\\server\\share\\m.thd", L"\\\\server\\share\\m.wavs", LR"(\\\\server\\share\\m.thd)",
         LR"(\\\\server\\share\\m.01_L.wav)"},
        {L"/tmp/m.thd", L"/tmp/m.wavs", L"/tmp/m.thd", L"/tmp/m.01_L.wav"},
        {L"D:\\a\\movie", L"D:\\a\\movie", LR"(D:\\a\\movie)", LR"(D:\\a\\movie.01_L.wav)"},
        {L"D:\\a.b\\movie", L"D:\\a.b\\movie", LR"(D:\\a.b\\movie)", LR"(D:\\a.b\\movie.01_L.wav)"},
        {L"D:\\a\\m.x.thd", L"D:\\a\\m.x.wavs", LR"(D:\\a\\m.x.thd)", LR"(D:\\a\\m.x.01_L.wav)"},
        {L"D:/rips.v2/m.thd", L"D:/rips.v2/movie", L"D:/rips.v2/m.thd", L"D:/rips.v2/movie.01_L.wav"},
        {L"D:/rips.v2/m.thd", L"D:/rips.v2/movie.wavs", L"D:/rips.v2/m.thd", L"D:/rips.v2/movie.01_L.wav"},
        {L"//server/share.x/m.thd", L"//server/share.x/m", L"//server/share.x/m.thd", L"//server/share.x/m.01_L.wav"},
        {L"", L"", L"", L".01_L.wav"},
    };
    for (const auto& c : cases) {
        auto settings = ExampleSettings();
        settings.inputPath = c.input;
        settings.outputPath = c.output;
        const auto command = BuildPipelineCommand(settings);
        EXPECT_NE(command.commandLine.find(L"filesrc location=\"" + std::wstring(c.location) + L"\" ! "),
                  std::wstring::npos)
            << "input case " << (&c - cases);
        EXPECT_NE(command.commandLine.find(L"filesink location=\"" + std::wstring(c.firstFile) + L"\""),
                  std::wstring::npos)
            << "output case " << (&c - cases);
        // The launcher path and plug-in folder stand outside the pipeline and keep single backslashes.
        EXPECT_EQ(command.commandLine.rfind(kHead, 0), 0u);
    }
}

TEST(ReplaceAll, NeverRescansWhatItInserted) {
    // Replacement goes left to right, and scanning resumes after the inserted text. "aaa" with "a"
    // → "aa" gives six a's rather than growing without end, and "a\b\\c" doubles each of its three
    // backslashes into six. An empty pattern leaves the text as it is, and empty text stays empty.
    const struct {
        const wchar_t* text;
        const wchar_t* pattern;
        const wchar_t* replacement;
        const wchar_t* expected;
    } cases[] = {
        {L"a\\b\\\\c", L"\\", L"\\\\", L"a\\\\b\\\\\\\\c"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"abcabc", L"abc", L"", L""},
        {L"xabx", L"ab", L"b", L"xbx"},
        {L"text", L"", L"z", L"text"},
        {L"", L"a", L"b", L""},
        {L"end\\", L"\\", L"\\\\", L"end\\\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << "case " << (&c - cases);
}

} // namespace
