#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console_pieces.h"
#include "cli/progress_bar.h"
#include "cli/summary.h"

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> arguments;
    std::wstring error; // empty: accepted
    std::string layout = {};
    int bitsChoice = 2;
    std::wstring outFolder = {};
    std::wstring launcher = {};
    std::vector<std::wstring> inputs = {};
    bool rf64 = false;
    bool json = false;
};

class Arguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, AreReadOrRefused) {
    const ArgumentCase& c = GetParam();
    const ParsedArguments parsed = ParseArguments(c.arguments);
    EXPECT_EQ(parsed.error, c.error);
    if (!c.error.empty())
        return;
    EXPECT_EQ(parsed.options.layout, c.layout);
    EXPECT_EQ(parsed.options.bitsChoice, c.bitsChoice);
    EXPECT_EQ(parsed.options.outFolder, c.outFolder);
    EXPECT_EQ(parsed.options.launcher, c.launcher);
    EXPECT_EQ(parsed.options.inputs, c.inputs);
    EXPECT_EQ(parsed.options.rf64, c.rf64);
    EXPECT_EQ(parsed.options.json, c.json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        ArgumentCase{"defaults", {L"a.thd"}, L"", "", 2, L"", L"", {L"a.thd"}, false, false},
        ArgumentCase{"the_example",
                     {L"--layout", L"7.1.4", L"--bits", L"24", L"--rf64", L"--out", L"D:\\stems", L"*.thd"},
                     L"",
                     "7.1.4",
                     1,
                     L"D:\\stems",
                     L"",
                     {L"*.thd"},
                     true,
                     false},
        ArgumentCase{"equals_form_and_options_after_files",
                     {L"a.ac3", L"--bits=16", L"--launcher=C:\\DRP\\gst-launch-1.0.exe", L"--json", L"b.ac3"},
                     L"",
                     "",
                     0,
                     L"",
                     L"C:\\DRP\\gst-launch-1.0.exe",
                     {L"a.ac3", L"b.ac3"},
                     false,
                     true},
        ArgumentCase{"double_dash_ends_options",
                     {L"--", L"--rf64", L"-"},
                     L"",
                     "",
                     2,
                     L"",
                     L"",
                     {L"--rf64", L"-"},
                     false,
                     false},
        ArgumentCase{"bits_not_offered", {L"--bits", L"20", L"a.ac3"}, L"--bits takes 16, 24 or 32, not 20."},
        ArgumentCase{"value_missing_at_end", {L"a.ac3", L"--out"}, L"--out needs a value."},
        ArgumentCase{"empty_value", {L"--layout=", L"a.ac3"}, L"--layout needs a value."},
        ArgumentCase{"flag_with_value", {L"--rf64=yes", L"a.ac3"}, L"--rf64 takes no value."},
        ArgumentCase{"unknown_option", {L"--channels", L"L,R", L"a.ac3"}, L"Unknown option --channels."},
        ArgumentCase{"no_input", {L"--rf64"}, L"No input file given."}),
    [](const testing::TestParamInfo<ArgumentCase>& param) { return std::string(param.param.name); });

TEST(Arguments, HelpNeedsNoInput) {
    const ParsedArguments parsed = ParseArguments({L"--help"});
    EXPECT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.options.help);
}

TEST(Arguments, LayoutLabelsOfAllTablesEachOnce) {
    const LayoutTable atmos = LoadLayoutTable(atmosLayoutsJson);
    const LayoutTable ac3 = LoadLayoutTable(ac3LayoutsJson);
    const LayoutTable truehd = LoadLayoutTable(truehdLayoutsJson);
    const std::vector<std::string> labels = AllLayoutLabels({atmos, ac3, truehd});
    for (const LayoutTable* table : {&atmos, &ac3, &truehd}) {
        for (const LayoutEntry& entry : *table)
            EXPECT_EQ(std::count(labels.begin(), labels.end(), entry.label), 1) << entry.label;
    }
    EXPECT_EQ(JoinLabels({"2.0", "5.1", "7.1.4"}), "2.0, 5.1, 7.1.4");
}

TEST(ProgressBar, RedrawsInPlaceOnAConsole) {
    ProgressBar bar(true);
    EXPECT_EQ(bar.Update(0), "\r[..............................]   0%");
    EXPECT_EQ(bar.Update(50), "\r[###############...............]  50%");
    EXPECT_EQ(bar.Update(40), std::nullopt) << "progress never goes back";
    EXPECT_EQ(bar.Update(50), std::nullopt);
    EXPECT_EQ(bar.Update(130), "\r[##############################] 100%");
    EXPECT_EQ(bar.Finish(), "\n");
}

TEST(ProgressBar, WritesOneLinePerQuarterWhenRedirected) {
    ProgressBar bar(false);
    std::vector<std::string> lines;
    for (int percent = 1; percent <= 100; ++percent) {
        if (auto line = bar.Update(percent))
            lines.push_back(*line);
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "[..............................]   0%\n");
    EXPECT_EQ(lines[2], "[###############...............]  50%\n");
    EXPECT_EQ(lines.back(), "[##############################] 100%\n");
    EXPECT_EQ(bar.Finish(), "") << "every line is already ended";
}

FileResult Result(const std::string& input, FileStatus status, const std::string& message = {}) {
    FileResult result;
    result.input = input;
    result.status = status;
    result.message = message;
    return result;
}

TEST(Summary, ExitCodeIsZeroOnlyWhenEveryFileSucceeded) {
    const FileResult ok = Result("a", FileStatus::Succeeded);
    const FileResult failed = Result("b", FileStatus::Failed);
    const FileResult aborted = Result("c", FileStatus::Aborted);
    EXPECT_EQ(BatchExitCode({ok, ok}, false), 0);
    EXPECT_EQ(BatchExitCode({ok, failed, ok}, false), 1);
    EXPECT_EQ(BatchExitCode({}, false), 1) << "nothing decoded is no success";
    EXPECT_EQ(BatchExitCode({ok, aborted}, true), 130);
    EXPECT_EQ(BatchExitCode({ok}, true), 130) << "an interrupted batch never reports success";
}

TEST(Summary, TableAlignsColumnsByCharactersAndKeepsOneRowPerFile) {
    FileResult ok = Result("电影.thd", FileStatus::Succeeded, "Decoding completed：0:00:02.00");
    ok.layout = "7.1.4";
    ok.bits = 24;
    ok.elapsedSeconds = 2.04;
    ok.verification = "12 channels: all present, 0 clipped";
    FileResult failed = Result("b.ac3", FileStatus::Failed, "ERROR: from element x\nAdditional debug info:\ny");
    const std::string table = SummaryTable({ok, failed, Result("c.ac3", FileStatus::NotRun)}, false);
    EXPECT_EQ(table, "File    Result     Layout  Bits  Time   Details\n"
                     "电影.thd  succeeded  7.1.4   24    2.0 s  12 channels: all present, 0 clipped\n"
                     "b.ac3   failed     -       -     -      ERROR: from element x Additional debug info: y\n"
                     "c.ac3   not run    -       -     -      \n"
                     "1 succeeded, 1 failed, 1 not run\n");
}

TEST(Summary, JsonReadsBackWithEveryFileAndTheCounts) {
    FileResult ok = Result("Z:\\in\\a \"b\".ac3", FileStatus::Succeeded, "Decoding completed：0:00:02.00");
    ok.kind = "Ac3";
    ok.layout = "5.1";
    ok.bits = 16;
    ok.rf64 = true;
    ok.outputs = {"Z:\\out\\a \"b\".rf64.wav"};
    ok.reportPath = "Z:\\out\\a \"b\".report.json";
    FileResult aborted = Result("c.thd", FileStatus::Aborted, "Aborted");
    picojson::value root;
    const std::string error = picojson::parse(root, ResultsJson({ok, aborted}, true));
    ASSERT_EQ(error, "");
    const picojson::array& files = root.get("files").get<picojson::array>();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].get("input").get<std::string>(), ok.input);
    EXPECT_EQ(files[0].get("status").get<std::string>(), "succeeded");
    EXPECT_EQ(files[0].get("message").get<std::string>(), ok.message);
    EXPECT_EQ(files[0].get("bits").get<double>(), 16);
    EXPECT_TRUE(files[0].get("rf64").get<bool>());
    EXPECT_EQ(files[0].get("outputs").get<picojson::array>().at(0).get<std::string>(), ok.outputs[0]);
    EXPECT_EQ(files[0].get("report").get<std::string>(), ok.reportPath);
    EXPECT_TRUE(files[1].get("layout").is<picojson::null>());
    EXPECT_TRUE(files[1].get("report").is<picojson::null>());
    EXPECT_EQ(files[1].get("status").get<std::string>(), "aborted");
    EXPECT_EQ(root.get("succeeded").get<double>(), 1);
    EXPECT_EQ(root.get("aborted").get<double>(), 1);
    EXPECT_TRUE(root.get("interrupted").get<bool>());
    EXPECT_EQ(root.get("exit_code").get<double>(), 130);
}

// The console writer's pieces of `text`, taken as it takes them.
std::vector<std::wstring> ConsolePieces(std::wstring_view text, size_t limit) {
    std::vector<std::wstring> pieces;
    while (!text.empty()) {
        const size_t length = ConsolePieceLength(text, limit);
        pieces.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return pieces;
}

struct PieceCase {
    const char* name;
    std::wstring text;
    std::vector<size_t> lengths;
};

TEST(ConsolePieces, StayWithinTheLimitAndNeverSplitACharacter) {
    const size_t limit = kConsolePieceUnits;
    const std::wstring pair = L"\xD83C\xDFAC"; // a character outside the BMP: two UTF-16 units
    const PieceCase cases[] = {
        {"empty", L"", {}},
        {"short", L"a.ac3: Decoding completed", {25}},
        {"exactly the limit", std::wstring(limit, L'x'), {limit}},
        {"long", std::wstring(2 * limit + 100, L'x'), {limit, limit, 100}},
        {"pair across the limit", std::wstring(limit - 1, L'x') + pair + L"y", {limit - 1, 3}},
        {"pair ending at the limit", std::wstring(limit - 2, L'x') + pair + L"y", {limit, 1}},
        {"only pairs",
         [&] {
             std::wstring pairs;
             for (size_t i = 0; i < limit; ++i)
                 pairs += pair;
             return pairs;
         }(),
         {limit, limit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::wstring> pieces = ConsolePieces(c.text, limit);
        std::vector<size_t> lengths;
        std::wstring joined;
        for (const std::wstring& piece : pieces) {
            lengths.push_back(piece.size());
            joined += piece;
            EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << "a piece ends inside a character";
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(joined, c.text);
    }
    // A limit of one unit still moves on.
    EXPECT_EQ(ConsolePieces(pair, 1).size(), 2u);
}

} // namespace
