/*
 * Checks the command-line front end's self-contained pieces by feeding them fixed inputs and
 * comparing the text, numbers or JSON they return. The pieces covered are argument parsing, the
 * progress board and its time estimate, the end-of-batch summary and exit code, console cell
 * counting and cutting, the resume check against an earlier report, the probe listing, the
 * wildcard filter of a run's own outputs, and splitting text for console writes. Times reach the
 * board as plain seconds, and file states reach the resume check through a lambda, so each
 * expectation follows from the arguments alone. Helpers near the tests that use them build the
 * shared inputs.
 */
#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/batch_board.h"
#include "cli/console_pieces.h"
#include "cli/own_outputs.h"
#include "cli/probe.h"
#include "cli/resume.h"
#include "cli/summary.h"
#include "cli/text_cells.h"
#include "verify/report.h"

namespace {

// Narrows each wchar_t to one char by truncation, so only ASCII text comes out unchanged; used to
// print wide arguments in failure messages.
std::string Ascii(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One row of the parameterised parse test: the arguments, the message expected back, and for
// accepted rows the options expected. Refused rows give only name, arguments and error; the
// remaining fields keep their defaults and are never compared.
struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> arguments;
    std::wstring error; // empty: accepted
    std::string layout = {};
    // 32 is what an accepted parse is expected to report when --bits is absent, as the defaults
    // row shows.
    int bits = 32;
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
    // A refused parse is judged only by its message, so its options need not hold anything in
    // particular.
    if (!c.error.empty())
        return;
    EXPECT_EQ(parsed.options.layout, c.layout);
    EXPECT_EQ(parsed.options.bits, c.bits);
    EXPECT_EQ(parsed.options.outFolder, c.outFolder);
    EXPECT_EQ(parsed.options.launcher, c.launcher);
    EXPECT_EQ(parsed.options.inputs, c.inputs);
    EXPECT_EQ(parsed.options.rf64, c.rf64);
    EXPECT_EQ(parsed.options.json, c.json);
}

// The last lambda names each instance after its row, which is why the names use only letters and
// underscores, the only characters gtest accepts in parameter names. The accepted rows show that
// options may follow files and may use the --name=value form. They also show that a bare -- makes
// everything after it an input, even text that looks like an option or a lone dash.
INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    testing::Values(
        ArgumentCase{"defaults", {L"a.thd"}, L"", "", 32, L"", L"", {L"a.thd"}, false, false},
        ArgumentCase{"the_example",
                     {L"--layout", L"7.1.4", L"--bits", L"24", L"--rf64", L"--out", L"D:\\stems", L"*.thd"},
                     L"",
                     "7.1.4",
                     24,
                     L"D:\\stems",
                     L"",
                     {L"*.thd"},
                     true,
                     false},
        ArgumentCase{"equals_form_and_options_after_files",
                     {L"a.ac3", L"--bits=16", L"--launcher=C:\\DRP\\gst-launch-1.0.exe", L"--json", L"b.ac3"},
                     L"",
                     "",
                     16,
                     L"",
                     L"C:\\DRP\\gst-launch-1.0.exe",
                     {L"a.ac3", L"b.ac3"},
                     false,
                     true},
        ArgumentCase{"double_dash_ends_options",
                     {L"--", L"--rf64", L"-"},
                     L"",
                     "",
                     32,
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
        ArgumentCase{"no_input", {L"--rf64"}, L"No input file given."},
        ArgumentCase{
            "jobs_not_a_number", {L"--jobs", L"two", L"a.ac3"}, L"--jobs takes a number from 0 to 64, not two."},
        ArgumentCase{"jobs_too_many", {L"--jobs=65", L"a.ac3"}, L"--jobs takes a number from 0 to 64, not 65."},
        ArgumentCase{"jobs_negative", {L"--jobs", L"-1", L"a.ac3"}, L"--jobs takes a number from 0 to 64, not -1."},
        ArgumentCase{"skip_done_with_value", {L"--skip-done=yes", L"a.ac3"}, L"--skip-done takes no value."}),
    [](const testing::TestParamInfo<ArgumentCase>& param) { return std::string(param.param.name); });

// Each help spelling must parse as a request for help rather than as an input name. Neither help
// nor --version may demand an input file, though a plain run with no input is refused.
TEST(Arguments, HelpAndVersionNeedNoInputAndHelpHasWindowsSpellings) {
    for (const wchar_t* help : {L"--help", L"-h", L"/?", L"-?"}) {
        const ParsedArguments parsed = ParseArguments({help});
        EXPECT_TRUE(parsed.ok()) << Ascii(help);
        EXPECT_TRUE(parsed.options.help) << Ascii(help);
        EXPECT_TRUE(parsed.options.inputs.empty()) << "not a file name: " << Ascii(help);
    }
    const ParsedArguments version = ParseArguments({L"--version"});
    EXPECT_TRUE(version.ok());
    EXPECT_TRUE(version.options.version);
    // After --, even /? is taken as a file name, since option reading has stopped.
    EXPECT_EQ(ParseArguments({L"--", L"/?"}).options.inputs, std::vector<std::wstring>{L"/?"});
}

// --jobs accepts values from 0 to 64. An explicit 0 is kept as given rather than replaced by the
// default of 1, which applies only when --jobs is absent.
TEST(Arguments, JobsProbeAndSkipDone) {
    const ParsedArguments parsed = ParseArguments({L"--jobs", L"0", L"--probe", L"--skip-done", L"a.thd"});
    ASSERT_TRUE(parsed.ok()) << Ascii(parsed.error);
    EXPECT_EQ(parsed.options.jobs, 0);
    EXPECT_TRUE(parsed.options.probe);
    EXPECT_TRUE(parsed.options.skipDone);
    EXPECT_EQ(ParseArguments({L"a.thd"}).options.jobs, 1) << "one file at a time unless asked";
    EXPECT_EQ(ParseArguments({L"--jobs=64", L"a.thd"}).options.jobs, 64);
}

// Loads the three layout tables and checks that the merged label list holds every label of each
// table exactly once, so a label shared between tables is not listed twice.
TEST(Arguments, LayoutLabelsOfAllTablesEachOnce) {
    const LayoutTable atmos = LoadLayoutTable(atmosLayoutsJson);
    const LayoutTable ac3 = LoadLayoutTable(ac3LayoutsJson);
    const LayoutTable truehd = LoadLayoutTable(truehdLayoutsJson);
    const std::vector<std::string> labels = AllLayoutLabels({atmos, ac3, truehd});
    for (const LayoutTable* table : {&atmos, &ac3, &truehd}) {
        for (const LayoutEntry& entry : *table)
            EXPECT_EQ(std::count(labels.begin(), labels.end(), entry.label), 1) << entry.label;
    }
    // JoinLabels separates labels with a comma and a blank and keeps their order.
    EXPECT_EQ(JoinLabels({"2.0", "5.1", "7.1.4"}), "2.0, 5.1, 7.1.4");
}

// When progress goes to a redirected output, the board returns whole lines to print, one each time
// a file reaches a new quarter step.
TEST(BatchBoard, RedirectedEachFileWritesItsQuartersUnderItsNumber) {
    // Three files in the batch, and false to turn off in-place drawing; the total shows as the
    // denominator in each [n/3] prefix.
    BatchBoard board(3, false);
    std::vector<std::string> lines;
    // Start, Progress and End each return an optional line; only the lines actually returned are
    // kept, in the order they came.
    const auto keep = [&](std::optional<std::string> line) {
        if (line)
            lines.push_back(*line);
    };
    keep(board.Start(1, "a.thd"));
    keep(board.Start(3, "c.thd"));
    // Two launchers report at once: each file's lines carry its own number, and progress never goes back.
    for (int percent = 1; percent <= 100; ++percent) {
        keep(board.Progress(3, percent, percent));
        // File 1 reports half the loop's percent and then a quarter of it. Its later, smaller
        // report must never move its bar back or print a line; by the end it has only reached 50.
        keep(board.Progress(1, percent / 2, percent));
        keep(board.Progress(1, percent / 4, percent));
    }
    // After a file ends, a report that still arrives for it gives no line.
    keep(board.End(3));
    keep(board.Progress(3, 100, 101));
    // The bar is 30 cells: 25 % fills 7 (7.5 rounded down), 50 % fills 15 and 75 % fills 22. Each
    // file's first report prints a 0 % line. The interleaving follows the loop: at percent 50,
    // file 3 reaches 50 and then file 1 reaches 25.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[1/3] a.thd\n",
                         "[3/3] c.thd\n",
                         "[3/3] [..............................]   0%\n",
                         "[1/3] [..............................]   0%\n",
                         "[3/3] [#######.......................]  25%\n",
                         "[3/3] [###############...............]  50%\n",
                         "[1/3] [#######.......................]  25%\n",
                         "[3/3] [######################........]  75%\n",
                         "[3/3] [##############################] 100%\n",
                         "[1/3] [###############...............]  50%\n",
                     }));
}

// Drawn in place, the board returns nothing from Start or Progress and gives its rows through
// Lines instead. Running files come first, ordered by number whatever order they started in,
// followed by the batch line.
TEST(BatchBoard, InPlaceShowsRunningFilesInOrderAndTheBatchLine) {
    BatchBoard board(4, true);
    EXPECT_EQ(board.Start(2, "b.thd"), std::nullopt);
    EXPECT_EQ(board.Start(1, "a.thd"), std::nullopt);
    EXPECT_EQ(board.Progress(2, 50, 5), std::nullopt);
    EXPECT_EQ(board.Progress(1, 10, 5), std::nullopt);
    // The expected 2:50 fits 30 seconds spent on 0.6 of four files' work, which is 0.15 of the
    // batch: 30 × 0.85 / 0.15 = 170 seconds. Each row puts two blanks between the percentage and
    // the name.
    EXPECT_EQ(board.Lines(30), (std::vector<std::string>{
                                   "[1/4] [###...........................]  10%  a.thd",
                                   "[2/4] [###############...............]  50%  b.thd",
                                   "0 of 4 files done, about 0:02:50 left",
                               }));
    // A file that ends leaves its last bar above the board; one that never reached its launcher leaves none, and
    // took none of the time the others take.
    EXPECT_EQ(board.End(2), "[2/4] [###############...............]  50%  b.thd\n");
    // File 3 ends without ever reporting progress, so End returns no line for it.
    EXPECT_EQ(board.Start(3, "c.thd"), std::nullopt);
    EXPECT_EQ(board.End(3), std::nullopt);
    // Leaving file 3 out of the reckoning, the expected 1:09 fits 40 seconds spent on 1.1 of the
    // remaining three files' work: 40 × (1 − 1.1/3) / (1.1/3) ≈ 69 seconds.
    EXPECT_EQ(board.Lines(40).back(), "2 of 4 files done, about 0:01:09 left");
}

// Each case replays a list of board events and compares only the batch line drawn at its now time.
// An estimate appears only where the reports give a basis, and the wording switches between file
// and files with the count.
TEST(BatchBoard, TellsTheTimeLeftOnlyOnceADecodeGivesItABasis) {
    // One board call: which method, the file's number, and the percent and time in seconds passed
    // to Progress. Start and End take only the number, so they ignore the percent and time.
    struct Event {
        char what; // 's' start, 'p' progress, 'e' end
        size_t number;
        int percent;
        double at;
    };
    // In the case that has reported for a while, 25 % at 5 seconds gives 5 × 0.75 / 0.25 = 15
    // seconds. In the case with one of two files done at 6 seconds and seen at 6.5, the estimate
    // is 6.5 × 0.5 / 0.5 ≈ 7 seconds.
    const struct {
        const char* name;
        std::vector<Event> events;
        double now;
        const char* batchLine;
    } cases[] = {
        {"nothing reported yet", {{'s', 1, 0, 0}, {'s', 2, 0, 0}}, 10, "0 of 2 files done"},
        {"files refused at once leave the rest at 0 %",
         {{'s', 1, 0, 0}, {'e', 1, 0, 0.1}, {'s', 2, 0, 0.1}, {'e', 2, 0, 0.2}, {'s', 3, 0, 0.2}, {'p', 3, 0, 1}},
         2,
         "2 of 3 files done"},
        {"a launcher's first report, just in",
         {{'s', 1, 0, 0}, {'p', 1, 0, 0.5}, {'p', 1, 5, 2}},
         4,
         "0 of 1 file done"},
        {"a launcher that has reported for a while",
         {{'s', 1, 0, 0}, {'p', 1, 0, 0.5}, {'p', 1, 5, 2}, {'p', 1, 25, 5}},
         5,
         "0 of 1 file done, about 0:00:15 left"},
        {"a file decoded, the next not reporting yet",
         {{'s', 1, 0, 0}, {'p', 1, 100, 6}, {'e', 1, 0, 6}, {'s', 2, 0, 6}},
         6.5,
         "1 of 2 files done, about 0:00:07 left"},
        {"less than half a second left is not 0:00:00",
         {{'s', 1, 0, 0}, {'p', 1, 1, 0}, {'p', 1, 99, 10}},
         10,
         "0 of 1 file done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The board's file count is the highest number any event uses.
        size_t files = 0;
        for (const Event& event : c.events)
            files = std::max(files, event.number);
        // true draws in place, so Lines returns the rows and ends with the batch line, as the
        // in-place test shows.
        BatchBoard board(files, true);
        for (const Event& event : c.events) {
            if (event.what == 's')
                board.Start(event.number, "x");
            else if (event.what == 'p')
                board.Progress(event.number, event.percent, event.at);
            else
                board.End(event.number);
        }
        EXPECT_EQ(board.Lines(c.now).back(), c.batchLine);
    }
}

// Polls every 7 ms across two seconds, 286 calls in all; a limit of ten redraws a second allows
// 20.
TEST(BatchBoard, RedrawsAtMostTenTimesASecond) {
    BatchBoard board(1, true);
    int redraws = 0;
    for (int ms = 0; ms < 2000; ms += 7)
        redraws += board.RedrawDue(ms / 1000.0);
    EXPECT_EQ(redraws, 20);
}

// TimeLeftText takes the seconds spent and the share of work done. Ten seconds at a half gives 10,
// and an hour at a quarter gives 3600 × 0.75 / 0.25 = 10800 seconds, three hours. A tiny share
// gives no basis, a whole share leaves nothing, and 10 × 0.01 / 0.99 ≈ 0.1 second would show as
// zero, so all three return empty text.
TEST(BatchBoard, TimeLeftOnlyOnceThereIsSomethingToTellItBy) {
    EXPECT_EQ(TimeLeftText(10, 0.001), "");
    EXPECT_EQ(TimeLeftText(10, 0.5), "about 0:00:10 left");
    EXPECT_EQ(TimeLeftText(3600, 0.25), "about 3:00:00 left");
    EXPECT_EQ(TimeLeftText(10, 1), "");
    EXPECT_EQ(TimeLeftText(10, 0.99), "") << "never 0:00:00 while work remains";
}

// Builds a FileResult holding only input, status and message; every other field keeps its default.
FileResult Result(const std::string& input, FileStatus status, const std::string& message = {}) {
    FileResult result;
    result.input = input;
    result.status = status;
    result.message = message;
    return result;
}

// The second argument says whether the batch was interrupted; if so, the code is 130 whatever the
// files did. Otherwise 0 comes only from a non-empty list in which, in these cases, every result
// succeeded; a later test adds that skipped files count as done.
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

// Columns are padded by console cells, not bytes. The two-cell characters make 电影.thd 8 cells
// wide, so the File column is 8 cells plus two blanks. A succeeded row shows its verification text
// as details, and a failed row shows its message with line breaks turned into blanks. A row that
// did not run shows dashes for its missing values.
TEST(Summary, TableAlignsColumnsByCellsAndKeepsOneRowPerFile) {
    FileResult ok = Result("电影.thd", FileStatus::Succeeded, "Decoding completed：0:00:02.00");
    ok.layout = "7.1.4";
    ok.bits = 24;
    ok.elapsedSeconds = 2.04;
    ok.verification = "12 channels: all present, 0 clipped";
    FileResult failed = Result("b.ac3", FileStatus::Failed, "ERROR: from element x\nAdditional debug info:\ny");
    // The elapsed 2.04 seconds shows as 2.0 s, to one decimal, and the last line counts the
    // results by status.
    const std::string table = SummaryTable({ok, failed, Result("c.ac3", FileStatus::NotRun)}, false);
    EXPECT_EQ(table, "File      Result     Layout  Bits  Time   Details\n"
                     "电影.thd  succeeded  7.1.4   24    2.0 s  12 channels: all present, 0 clipped\n"
                     "b.ac3     failed     -       -     -      ERROR: from element x Additional debug info: y\n"
                     "c.ac3     not run    -       -     -      \n"
                     "1 succeeded, 1 failed, 1 not run\n");
}

// The lines of `text`, without their ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // Stops at each newline. A last line without one is kept whole, because substr clamps the npos
    // length, and a final newline adds no empty line after it.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Three results under one folder prefix, written in lower case in the third path: a long episode
// name, a failure whose message explains a clash of outputs, and a skipped duplicate.
std::vector<FileResult> LongBatch() {
    FileResult episode = Result("D:\\Rips\\Series\\Season 1\\Episode 01 - A long title that goes on and on.thd",
                                FileStatus::Succeeded, "Decoding completed：0:00:06.00");
    episode.layout = "7.1.4";
    episode.bits = 24;
    episode.elapsedSeconds = 6.2;
    episode.verification = "12 channels: all present, 0 clipped";
    const FileResult clash = Result("D:\\Rips\\Series\\Season 1\\Extras\\电影.mka", FileStatus::Failed,
                                    "Would write the same files as D:\\Rips\\Series\\Season 1\\电影.thd "
                                    "(D:\\Out\\电影.*); give it another --out folder.");
    const FileResult same = Result("d:\\rips\\series\\season 1\\b.ac3", FileStatus::Skipped,
                                   "The same file as D:\\Rips\\Series\\Season 1\\B.AC3, which is decoded once.");
    return {episode, clash, same};
}

// At 80 columns, the table moves the shared folder into a heading line and lists names relative to
// it, which also catches the lower-case third path. The File column is cut to 18 cells plus two
// blanks, and the long name is shortened around an ellipsis. Details wrap at word breaks into the
// 28 cells left after the first 52.
TEST(Summary, ANarrowConsoleGetsNamesFromTheirFolderShortenedInTheMiddleAndDetailsWrapped) {
    EXPECT_EQ(SummaryTable(LongBatch(), false, {80, "…"}),
              "Files in D:\\Rips\\Series\\Season 1\\\n"
              "File                Result     Layout  Bits  Time   Details\n"
              "Episode …nd on.thd  succeeded  7.1.4   24    6.2 s  12 channels: all present, 0\n"
              "                                                    clipped\n"
              "Extras\\电影.mka     failed     -       -     -      Would write the same files\n"
              "                                                    as D:\\Rips\\Series\\Season\n"
              "                                                    1\\电影.thd (D:\\Out\\电影.*);\n"
              "                                                    give it another --out\n"
              "                                                    folder.\n"
              "b.ac3               skipped    -       -     -      The same file as\n"
              "                                                    D:\\Rips\\Series\\Season\n"
              "                                                    1\\B.AC3, which is decoded\n"
              "                                                    once.\n"
              "1 succeeded, 1 failed, 1 skipped\n");
}

// Sweeps both cell rules, five widths and both ellipses. Every line must fit its width under the
// rule the table used, and every failed or skipped message must reappear whole. Messages are
// compared with all blanks removed, because wrapping adds and drops blanks.
TEST(Summary, EveryLineFitsTheWidthItIsGivenAndNothingIsLost) {
    std::vector<FileResult> batch = LongBatch();
    // Under an East Asian code page its Cyrillic, quotes, dashes and circled digit take two cells each.
    batch.push_back(Result("D:\\Rips\\Series\\Season 1\\Фильм “Ночь” — часть ①.thd", FileStatus::Failed,
                           "Поток ±0 — “нет данных” · повтор ①②③"));
    for (const CellRule rule : {CellRule::Western, CellRule::EastAsian}) {
        for (const size_t width : {60u, 80u, 100u, 120u, 200u}) {
            for (const char* ellipsis : {"…", "..."}) {
                SCOPED_TRACE(std::to_string(width) + " " + ellipsis +
                             (rule == CellRule::EastAsian ? " East Asian" : " Western"));
                const std::string table = SummaryTable(batch, false, {width, ellipsis, rule});
                std::string all;
                for (const std::string& line : Lines(table)) {
                    EXPECT_LE(Cells(line, rule), width) << line;
                    all += line + " ";
                }
                // The details come whole, over as many lines as they need.
                const auto withoutBlanks = [](std::string text) {
                    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
                    return text;
                };
                // Starting at 1 skips the succeeded row, whose message is not shown; its details
                // are the verification text instead.
                for (size_t i = 1; i < batch.size(); ++i)
                    EXPECT_TRUE(Contains(withoutBlanks(all), withoutBlanks(batch[i].message))) << table;
            }
        }
        // A width of 0 is read as no limit, so a width wide enough for everything must give the
        // same table.
        EXPECT_EQ(SummaryTable(batch, false, {300, "…", rule}), SummaryTable(batch, false, {0, "…", rule}))
            << "a table that fits stays as it would be without a limit";
    }
}

// A console gives East Asian wide characters two cells, and a character beyond the first plane two as well (two
// UTF-16 units); counted as one, a line of them wraps and the board's redraw in place leaves stale rows.
TEST(TextCells, CountCellsAsAConsoleShowsThemAndCutBetweenCharacters) {
    // Expected widths under the Western rule: CJK and Hangul characters take two cells, halfwidth
    // katakana one, fullwidth Latin two, an emoji two and é one.
    const struct {
        const char* text;
        size_t cells;
    } widths[] = {
        {"movie.thd", 9},
        {"電影.thd", 8},
        {"Extras\\电影 2.mka", 17},
        {"한국어", 6},
        {"ｱﾆﾒ", 3},              // halfwidth katakana
        {"ＡＢ", 4},             // fullwidth Latin
        {"\xF0\xA0\x80\x80", 2}, // U+20000, a CJK ideograph beyond the first plane
        {"a\xF0\x9F\x8E\xAC"
         "b",
         4}, // an emoji between two letters
        {"é", 1},
        {"\xFF\xE4\xB8", 3}, // stray bytes count one each
    };
    for (const auto& w : widths)
        EXPECT_EQ(Cells(w.text, CellRule::Western), w.cells) << w.text;
    // CutToCells keeps the longest prefix that fits the cells: 3 cells hold 电 (2 cells) but not 电影
    // (4 cells).
    EXPECT_EQ(CutToCells("电影.thd", 3, CellRule::Western), "电");
    EXPECT_EQ(CutToCells("电影.thd", 4, CellRule::Western), "电影");
    // With 2 cells, a takes one, and adding the two-cell character would need three in all, so
    // only a remains.
    EXPECT_EQ(CutToCells("a\xF0\xA0\x80\x80"
                         "b",
                         2, CellRule::Western),
              "a")
        << "a wide character is never cut in half";
    // ShortenMiddle returns text that fits unchanged and otherwise puts the ellipsis between a
    // head and a tail. In 10 cells, … leaves 9, split 4 for Seas and 5 for a.thd, while ... leaves
    // 7, split 3 and 4. In 8 cells the CJK name has 7 left, and a 3-cell head holds only one
    // two-cell character, so the result comes out a cell short. When the ellipsis itself does not
    // fit, it is cut: one cell of ... is a single dot.
    const struct {
        const char* text;
        size_t cells;
        const char* ellipsis;
        const char* shortened;
    } cases[] = {
        {"Season 1\\a.thd", 14, "…", "Season 1\\a.thd"},
        {"Season 1\\a.thd", 10, "…", "Seas…a.thd"},
        {"Season 1\\a.thd", 10, "...", "Sea....thd"},
        {"电影电影电影电影.thd", 8, "…", "电….thd"},
        {"电影电影电影电影.thd", 9, "…", "电影….thd"},
        {"abcdef", 1, "...", "."},
        {"abcdef", 0, "…", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenMiddle(c.text, c.cells, c.ellipsis, CellRule::Western), c.shortened)
            << c.text << " in " << c.cells;
    // WrapWords breaks at blanks into lines of at most 12 cells. A word too long for a line is cut
    // at the width, as the path in 6-cell pieces shows, and empty text still gives one empty line.
    EXPECT_EQ(WrapWords("give it another --out folder.", 12, CellRule::Western),
              (std::vector<std::string>{"give it", "another", "--out", "folder."}));
    EXPECT_EQ(WrapWords("D:\\a\\very\\long\\path", 6, CellRule::Western),
              (std::vector<std::string>{"D:\\a\\v", "ery\\lo", "ng\\pat", "h"}));
    EXPECT_EQ(WrapWords("", 6, CellRule::Western), (std::vector<std::string>{""}));
}

// Characters of ambiguous East Asian width take two cells under an East Asian code page and one elsewhere; wide
// ones, including those Unicode 15 added, take two under both.
TEST(TextCells, AmbiguousCharactersFollowTheCodePageAndWideOnesTakeTwoUnderBoth) {
    // Each row gives the cell count under the Western rule and then under the East Asian rule. The
    // difference is the number of ambiguous-width characters: the two curly quotes add two to
    // “quoted”.
    const struct {
        const char* text;
        size_t western;
        size_t eastAsian;
    } widths[] = {
        {"movie.thd", 9, 9},
        {"“quoted”", 8, 10},
        {"a·b—c…", 6, 9},
        {"±0.5 dB", 7, 8},
        {"Фильм", 5, 10},
        {"Ωμέγα", 5, 9}, // the accented small epsilon is not ambiguous
        {"Mädchen café", 12, 13},
        {"├─┤", 3, 6},
        {"①②", 2, 4},
        {"ｱﾆﾒ", 3, 3},     // halfwidth katakana stay narrow
        {"✔\uFE0F", 2, 3}, // a variation selector keeps a cell of its own
        {"〿䷀", 2, 2},     // U+303F and the Yijing hexagrams are narrow among wide neighbours
        {"✅⌚⚡⭐", 8, 8},
        {"\U0001FAE8\U0001F6DC", 4, 4}, // shaking face and wireless, new in Unicode 15
        {"한글", 4, 4},
        {"㉐", 2, 2},
        {"\U00031350", 2, 2}, // a CJK ideograph of the third plane, new in Unicode 15
        {"\U00020000電影", 6, 6},
    };
    for (const auto& w : widths) {
        EXPECT_EQ(Cells(w.text, CellRule::Western), w.western) << w.text;
        EXPECT_EQ(Cells(w.text, CellRule::EastAsian), w.eastAsian) << w.text;
    }
    // CellRuleOfCodePage maps a console code page to a counting rule; the rows expect the first
    // four pages listed to count Western and the other seven East Asian.
    const struct {
        unsigned codePage;
        CellRule rule;
    } codePages[] = {
        {437, CellRule::Western},    {850, CellRule::Western},     {1252, CellRule::Western},
        {65001, CellRule::Western},  {932, CellRule::EastAsian},   {936, CellRule::EastAsian},
        {949, CellRule::EastAsian},  {950, CellRule::EastAsian},   {54936, CellRule::EastAsian},
        {1361, CellRule::EastAsian}, {20932, CellRule::EastAsian},
    };
    for (const auto& c : codePages)
        EXPECT_EQ(CellRuleOfCodePage(c.codePage), c.rule) << c.codePage;
}

// Whether `cut` is where a character of `text` begins.
bool AtCharacter(const std::string& text, size_t cut) {
    // UTF-8 continuation bytes have 10 in their two top bits, so any other byte, or the end of the
    // text, starts a character.
    return cut == text.size() || (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80;
}

// Under the East Asian rule the curly quote takes two cells, so a one-cell cut drops it entirely,
// while the Western rule keeps it. FillCells pads with blanks to exactly the width, leaving a
// blank where a two-cell character would overshoot.
TEST(TextCells, CutsAndShorteningsNeverSplitOrOvershootTwoCellAmbiguousCharacters) {
    EXPECT_EQ(CutToCells("“ab”", 1, CellRule::EastAsian), "");
    EXPECT_EQ(CutToCells("“ab”", 1, CellRule::Western), "“");
    EXPECT_EQ(CutToCells("“ab”", 5, CellRule::EastAsian), "“ab");
    EXPECT_EQ(FillCells("“ab”", 5, CellRule::EastAsian), "“ab ") << "the quote that does not fit leaves a blank";
    EXPECT_EQ(FillCells("“ab”", 6, CellRule::EastAsian), "“ab”");
    // In 8 cells with ..., 5 cells remain for head and tail. The East Asian rule counts Ф as two
    // cells, so the head holds only Ф and the tail mka. The Western rule counts it as one, so the
    // head holds Фи.
    EXPECT_EQ(ShortenMiddle("Фильм.mka", 8, "...", CellRule::EastAsian), "Ф...mka");
    EXPECT_EQ(ShortenMiddle("Фильм.mka", 8, "...", CellRule::Western), "Фи...mka");
    EXPECT_EQ(ShortenMiddle("Фильм.mka", 8, "…", CellRule::EastAsian), "Ф….mka");

    const std::string name = "Season 1\\Фильм “Ночь” — часть ①±½.thd";
    for (const CellRule rule : {CellRule::Western, CellRule::EastAsian}) {
        for (const char* ellipsis : {"…", "..."}) {
            // Tries every width from 0 to one past the name's full width, under both rules and
            // both ellipses, checking invariants rather than fixed results.
            for (size_t cells = 0; cells <= Cells(name, rule) + 1; ++cells) {
                SCOPED_TRACE(std::to_string(cells) + " " + ellipsis);
                const std::string cut = CutToCells(name, cells, rule);
                EXPECT_LE(Cells(cut, rule), cells);
                EXPECT_EQ(name.compare(0, cut.size(), cut), 0);
                EXPECT_TRUE(AtCharacter(name, cut.size()));
                // FillCells always reaches exactly the width, padding with blanks wherever the cut
                // left it short.
                EXPECT_EQ(Cells(FillCells(name, cells, rule), rule), cells);

                const std::string shortened = ShortenMiddle(name, cells, ellipsis, rule);
                EXPECT_LE(Cells(shortened, rule), cells) << shortened;
                if (Cells(name, rule) <= cells) {
                    EXPECT_EQ(shortened, name);
                    continue;
                }
                // A width no larger than the ellipsis gets just the ellipsis, cut to fit, with
                // nothing of the name.
                if (cells <= Cells(ellipsis, rule)) {
                    EXPECT_EQ(shortened, CutToCells(ellipsis, cells, rule));
                    continue;
                }
                // What stands around the ellipsis is the name's own start and end, cut between characters.
                const size_t mark = shortened.find(ellipsis);
                ASSERT_NE(mark, std::string::npos) << shortened;
                const std::string head = shortened.substr(0, mark);
                const std::string tail = shortened.substr(mark + std::string(ellipsis).size());
                EXPECT_EQ(name.compare(0, head.size(), head), 0) << shortened;
                EXPECT_EQ(name.compare(name.size() - tail.size(), tail.size(), tail), 0) << shortened;
                EXPECT_TRUE(AtCharacter(name, head.size())) << shortened;
                EXPECT_TRUE(AtCharacter(name, name.size() - tail.size())) << shortened;
                // A two-cell character that does not fit can leave one cell unused on each side of
                // the ellipsis, so the result may fall short by two cells but by no more.
                EXPECT_GE(Cells(shortened, rule) + 2, cells) << "at most a cell lost on each side of the ellipsis";
            }
        }
    }
}

// The board's lines of files named in Greek, Cyrillic, quotes and circled digits, as an East Asian console is given
// them: each fills exactly its room, and even a character or two drawn a cell wider than counted keeps it off the
// last column, where it would wrap and push the redraw a row down.
TEST(TextCells, BoardLinesUnderTheEastAsianRuleLeaveSlackBeforeTheLastColumn) {
    // Fills a board with two names full of ambiguous-width characters. Then, for every console
    // width up to 160 columns, it draws each line into the room LineCells leaves.
    BatchBoard board(3, true);
    board.Start(1, "Фильм “Ночь” — часть ①, ±½ dB, Ωμέγα … ├─┤ «Фильм» Фильм Фильм Фильм Фильм Фильм.thd");
    board.Start(2, "“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”“”.ac3");
    board.Progress(1, 40, 5);
    board.Progress(2, 70, 5);
    const std::vector<std::string> lines = board.Lines(10);
    for (size_t columns = 1; columns <= 160; ++columns) {
        SCOPED_TRACE(columns);
        // LineCells must give at least one cell. From 4 columns on, it must also leave the last
        // column and two more cells unused, so at 80 columns the room is at most 77.
        const size_t room = LineCells(columns);
        EXPECT_GE(room, 1u);
        if (columns >= 4) {
            EXPECT_LE(room + 2, columns - 1) << "two cells of slack and the last column free";
        }
        for (const std::string& line : lines) {
            const std::string drawn = FillCells(line, room, CellRule::EastAsian);
            EXPECT_EQ(Cells(drawn, CellRule::EastAsian), room) << drawn;
            // Dropping the padding blanks lets the drawn text be compared with the start of its
            // line and checked to end between characters.
            const std::string text = drawn.substr(0, drawn.find_last_not_of(' ') + 1);
            EXPECT_EQ(line.compare(0, text.size(), text), 0) << drawn;
            EXPECT_TRUE(AtCharacter(line, text.size())) << drawn;
        }
    }
    // The names are ambiguous enough that lines cut by the Western count would wrap on an East Asian console.
    EXPECT_GT(Cells(FillCells(lines[0], LineCells(80), CellRule::Western), CellRule::EastAsian), 80u);
    EXPECT_GT(Cells(FillCells(lines[1], LineCells(80), CellRule::Western), CellRule::EastAsian), 80u);
}

// ResultsJson must write text that picojson parses back. It has to keep quotes and backslashes in
// paths, write numbers as JSON numbers and absent values as null, and include the per-status
// counts, the interrupted flag and the exit code. The exit code is 130 here because the batch was
// interrupted.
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
    // The aborted result set no layout and no report path, and both come out as null rather than
    // as empty strings.
    EXPECT_TRUE(files[1].get("layout").is<picojson::null>());
    EXPECT_TRUE(files[1].get("report").is<picojson::null>());
    EXPECT_EQ(files[1].get("status").get<std::string>(), "aborted");
    EXPECT_EQ(root.get("succeeded").get<double>(), 1);
    EXPECT_EQ(root.get("aborted").get<double>(), 1);
    EXPECT_TRUE(root.get("interrupted").get<bool>());
    EXPECT_EQ(root.get("exit_code").get<double>(), 130);
}

// Skipped files count as done, both for the exit code and in the summary's count line. In the
// JSON, drc is what was asked for and drc_applied is what the decoder did; a failed file keeps drc
// but has null for drc_applied.
TEST(Summary, SkippedFilesCountAsDoneAndDrcShowsWhatWasApplied) {
    FileResult skipped = Result("a.ac3", FileStatus::Skipped, "Already done");
    FileResult ac3 = Result("b.ac3", FileStatus::Succeeded);
    ac3.drc = true;
    ac3.drcApplied = false;
    FileResult refused = Result("c.ac3", FileStatus::Failed, "Unsupported file format at the moment!");
    refused.drc = true;
    EXPECT_EQ(BatchExitCode({skipped, ac3}, false), 0);
    EXPECT_EQ(BatchExitCode({skipped, refused}, false), 1);
    EXPECT_TRUE(Contains(SummaryTable({skipped, ac3}, false), "1 succeeded, 0 failed, 1 skipped\n"));
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, ResultsJson({skipped, ac3, refused}, false)), "");
    const picojson::array& files = root.get("files").get<picojson::array>();
    EXPECT_EQ(files[0].get("status").get<std::string>(), "skipped");
    EXPECT_TRUE(files[1].get("drc").get<bool>());
    EXPECT_FALSE(files[1].get("drc_applied").get<bool>()) << "the decoder keeps DRC off for plain AC-3";
    EXPECT_TRUE(files[2].get("drc").get<bool>()) << "a failed file still tells what it was given";
    EXPECT_TRUE(files[2].get("drc_applied").is<picojson::null>());
    EXPECT_EQ(root.get("skipped").get<double>(), 1);
}

// A job a batch is about to run, writing two mono files.
PlannedJob TheSameJob() {
    PlannedJob job;
    job.layout = "2.0";
    job.bits = 24;
    // The input's size and modification time identify the input a report was made from; the resume
    // cases change each of them to show that any difference means not done.
    job.inputBytes = 123456;
    job.inputModified = "2026-12-13T11:28:34.1234567Z";
    job.outputs = {"D:\\out\\m.01_L.wav", "D:\\out\\m.02_R.wav"};
    return job;
}

// Modification time recorded for each output in the done report; the resume lambdas return it for
// outputs that have not changed.
constexpr char kOutputWritten[] = "2026-12-13T11:30:02.0000000Z";

// The report that job leaves once complete and measured, each output at 9000 bytes, as the job writes it.
picojson::object DoneReport() {
    // Builds the job's description from the planned job, with each output at 9000 bytes and the
    // shared written time, and has VerificationJson write it with default figures; parsing the
    // result must succeed.
    const PlannedJob planned = TheSameJob();
    JobDescription job;
    job.layout = planned.layout;
    job.bits = planned.bits;
    job.inputBytes = planned.inputBytes;
    job.inputModified = planned.inputModified;
    for (const std::string& file : planned.outputs)
        job.outputs.push_back({file, 9000, kOutputWritten});
    const VerificationReport figures;
    picojson::value root;
    EXPECT_EQ(picojson::parse(root, VerificationJson(job, &figures)), "");
    // Returned as an object so that each resume case can edit fields before serialising it again.
    return root.get<picojson::object>();
}

// Each case edits a fresh done report and planned job, then asks whether the report shows the job
// done, given the outputs' states. In these cases only an unchanged job, or one differing only in
// the capitals of a path, counts as done. A change of settings, input identity, output set, output
// size or time, schema, or a field's JSON type does not.
TEST(Resume, OnlyTheSameJobOnTheSameInputWithItsOutputsIntactIsDone) {
    const struct {
        const char* name;
        void (*changeReport)(picojson::object&);
        void (*changeJob)(PlannedJob&);
        uint64_t secondFileBytes; // 0: missing
        bool done;
        // Has a default so that only the rewritten-output case needs to give another time.
        const char* secondFileWritten = kOutputWritten;
    } cases[] = {
        {"the same", [](picojson::object&) {}, [](PlannedJob&) {}, 9000, true},
        {"capitals of a typed path", [](picojson::object&) {},
         [](PlannedJob& j) { j.outputs[0] = "d:\\OUT\\m.01_L.wav"; }, 9000, true},
        {"measuring cut short", [](picojson::object& r) { r["measured"] = picojson::value(false); }, [](PlannedJob&) {},
         9000, false},
        {"other layout", [](picojson::object&) {}, [](PlannedJob& j) { j.layout = "2.1"; }, 9000, false},
        {"other bits", [](picojson::object&) {}, [](PlannedJob& j) { j.bits = 16; }, 9000, false},
        {"drc asked now", [](picojson::object&) {}, [](PlannedJob& j) { j.drc = true; }, 9000, false},
        {"rf64 asked now", [](picojson::object&) {}, [](PlannedJob& j) { j.rf64 = true; }, 9000, false},
        {"input grew", [](picojson::object&) {}, [](PlannedJob& j) { j.inputBytes += 1; }, 9000, false},
        {"input rewritten", [](picojson::object&) {},
         [](PlannedJob& j) { j.inputModified = "2026-12-13T11:28:34.1234568Z"; }, 9000, false},
        {"input time unknown", [](picojson::object&) {}, [](PlannedJob& j) { j.inputModified.clear(); }, 9000, false},
        {"report from before inputs were recorded", [](picojson::object& r) { r.erase("input_bytes"); },
         [](PlannedJob&) {}, 9000, false},
        {"an output cut short", [](picojson::object&) {}, [](PlannedJob&) {}, 4096, false},
        {"an output gone", [](picojson::object&) {}, [](PlannedJob&) {}, 0, false},
        {"another set of outputs", [](picojson::object&) {},
         [](PlannedJob& j) { j.outputs.push_back("D:\\out\\m.03_C.wav"); }, 9000, false},
        {"bits as text", [](picojson::object& r) { r["bits"] = picojson::value("24"); }, [](PlannedJob&) {}, 9000,
         false},
        {"report without a schema", [](picojson::object& r) { r.erase("schema"); }, [](PlannedJob&) {}, 9000, false},
        {"report of a later schema",
         [](picojson::object& r) { r["schema"] = picojson::value(static_cast<double>(kReportSchema + 1)); },
         [](PlannedJob&) {}, 9000, false},
        {"an output rewritten at the same size", [](picojson::object&) {}, [](PlannedJob&) {}, 9000, false,
         "2026-12-13T12:00:00.0000000Z"},
        {"report from before outputs' times were recorded",
         [](picojson::object& r) { r["outputs"].get<picojson::array>()[1].get<picojson::object>().erase("modified"); },
         [](PlannedJob&) {}, 9000, false},
        {"an output's size as text",
         [](picojson::object& r) {
             r["outputs"].get<picojson::array>()[1].get<picojson::object>()["bytes"] = picojson::value("9000");
         },
         [](PlannedJob&) {}, 9000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picojson::object report = DoneReport();
        c.changeReport(report);
        PlannedJob job = TheSameJob();
        c.changeJob(job);
        // Reports the first output at its recorded size and time and the second at the case's size
        // and time, unless that size is 0. Any other path is reported absent. It compares against
        // the job's own paths, so the case with changed capitals still finds its first output.
        const StateOfFile stateOf = [&](const std::string& path) -> std::optional<FileState> {
            if (path == job.outputs[0])
                return FileState{9000, kOutputWritten};
            if (path == job.outputs[1] && c.secondFileBytes)
                return FileState{c.secondFileBytes, c.secondFileWritten};
            return std::nullopt;
        };
        // ReportShowsDone takes the report as JSON text, so the edited object is serialised first.
        EXPECT_EQ(ReportShowsDone(picojson::value(report).serialize(), job, stateOf), c.done);
    }
}

// Empty text, a truncated report, a JSON array instead of an object, and non-JSON after a UTF-8
// byte order mark must all be judged not done, while the whole report is judged done.
TEST(Resume, AReportCutOffOrNotJsonIsNeverDone) {
    const std::string whole = picojson::value(DoneReport()).serialize();
    const StateOfFile stateOf = [](const std::string&) -> std::optional<FileState> {
        return FileState{9000, kOutputWritten};
    };
    ASSERT_TRUE(ReportShowsDone(whole, TheSameJob(), stateOf));
    for (const std::string& text : {std::string(), whole.substr(0, whole.size() / 2), std::string("[1, 2]"),
                                    std::string("\xEF\xBB\xBF") + "not json"})
        EXPECT_FALSE(ReportShowsDone(text, TheSameJob(), stateOf)) << text;
}

// ProbeText prints one block per file with labelled, aligned fields; a refused file gets only its
// reason. A blank line follows each block.
TEST(Probe, TextAndJsonSayWhatTheWindowWouldShow) {
    ProbeResult atmos;
    atmos.input = "D:\\Samples\\电影.thd";
    atmos.kind = "TrueHD Atmos";
    atmos.presentation = "16";
    atmos.channels = 8;
    atmos.channelLayout = "7.1";
    // 3723.456 seconds is 1 hour, 2 minutes and 3.456 seconds, printed to hundredths as
    // 1:02:03.46.
    atmos.durationSeconds = 3723.456;
    atmos.sampleRate = 48000;
    atmos.offered = {"2.0", "5.1", "7.1.4"};
    atmos.preselected = "7.1.4";
    atmos.rows = {"L", "R"};
    ProbeResult refused;
    refused.input = "D:\\Samples\\song.flac";
    refused.refusal = "Unsupported file format at the moment!";
    EXPECT_EQ(ProbeText({atmos, refused}), "D:\\Samples\\电影.thd\n"
                                           "  kind         TrueHD Atmos, presentation 16\n"
                                           "  channels     8 (7.1)\n"
                                           "  duration     1:02:03.46 at 48000 Hz\n"
                                           "  layouts      2.0, 5.1, 7.1.4\n"
                                           "  preselected  7.1.4 - L, R\n"
                                           "\n"
                                           "D:\\Samples\\song.flac\n"
                                           "  refused      Unsupported file format at the moment!\n"
                                           "\n");
    // One refused file is enough to make the exit code 1.
    EXPECT_EQ(ProbeExitCode({atmos}), 0);
    EXPECT_EQ(ProbeExitCode({atmos, refused}), 1);
    picojson::value root;
    ASSERT_EQ(picojson::parse(root, ProbeJson({atmos, refused})), "");
    const picojson::array& files = root.get("files").get<picojson::array>();
    EXPECT_EQ(files[0].get("preselected").get<std::string>(), "7.1.4");
    EXPECT_EQ(files[0].get("layouts").get<picojson::array>().size(), 3u);
    EXPECT_EQ(files[0].get("duration_seconds").get<double>(), 3723.456);
    EXPECT_TRUE(files[0].get("refusal").is<picojson::null>());
    EXPECT_FALSE(files[1].get("accepted").get<bool>());
    EXPECT_EQ(files[1].get("refusal").get<std::string>(), refused.refusal);
    // A duration of 0 prints as unknown rather than as a time.
    EXPECT_EQ(DurationText(0), "unknown");
}

// WrittenForOthers flags the names in a folder list that look like outputs made for another name
// in that list. These are numbered channel files, .rf64.wav files, .extracted-N.thd files and
// report files named after that input's stem. Outputs of a name missing from the list stay, as do
// near misses: a one-digit channel number, an unknown suffix, or a stem that only shares a
// beginning with an input's.
TEST(OwnOutputs, AWildcardLeavesOutWhatWasWrittenForItsOtherMatches) {
    const struct {
        const char* name;
        std::vector<std::wstring> folder; // folded, as the batch hands them over
        std::vector<std::wstring> leftOut;
    } cases[] = {
        {"a first run's outputs",
         {L"ep1.ac3", L"ep1.01_l.wav", L"ep1.06_rs.wav", L"ep1.report.json", L"ep1.report.html", L"ep2.thd",
          L"ep2.rf64.wav", L"ep2.extracted-3.thd"},
         {L"ep1.01_l.wav", L"ep1.06_rs.wav", L"ep1.report.json", L"ep1.report.html", L"ep2.rf64.wav",
          L"ep2.extracted-3.thd"}},
        {"outputs whose input the wildcard did not match", {L"ep1.01_l.wav", L"ep1.report.json", L"ep2.thd"}, {}},
        {"dots and blanks in the stem",
         {L"my show s01.e01.mka", L"my show s01.e01.02_r.wav", L"my show s01.report.json"},
         {L"my show s01.e01.02_r.wav"}},
        {"a name that only looks alike", {L"ep1.ac3", L"ep1.1_l.wav", L"ep1.notes.json", L"ep10.report.json"}, {}},
        {"an input named like another input's output",
         {L"ep1.thd", L"ep1.rf64.wav", L"ep1.rf64.report.json"},
         {L"ep1.rf64.wav", L"ep1.rf64.report.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<bool> written = WrittenForOthers(c.folder);
        ASSERT_EQ(written.size(), c.folder.size());
        std::vector<std::wstring> leftOut;
        for (size_t i = 0; i < c.folder.size(); ++i) {
            if (written[i])
                leftOut.push_back(c.folder[i]);
        }
        EXPECT_EQ(leftOut, c.leftOut);
    }
    // The message follows the wildcard as typed and counts what was left out, saying file for one
    // and files otherwise.
    EXPECT_EQ(LeftOutText("*", 14),
              "ombrivox-cli: *: left out 14 files that Ombrivox wrote for the inputs it matches.\n");
    EXPECT_EQ(LeftOutText("D:\\x\\*.*", 1),
              "ombrivox-cli: D:\\x\\*.*: left out 1 file that Ombrivox wrote for the inputs it matches.\n");
}

// The console writer's pieces of `text`, taken as it takes them.
std::vector<std::wstring> ConsolePieces(std::wstring_view text, size_t limit) {
    // Cuts text the way the console writer does. If ConsolePieceLength returned 0 for non-empty
    // text, this loop would not end; the one-unit check at the end of the test covers that.
    std::vector<std::wstring> pieces;
    while (!text.empty()) {
        const size_t length = ConsolePieceLength(text, limit);
        pieces.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return pieces;
}

// One piece case: the text and the length of each piece it should split into.
struct PieceCase {
    const char* name;
    std::wstring text;
    std::vector<size_t> lengths;
};

// Pieces may not exceed the limit or end on a high surrogate, and joined back together they must
// give the original text. A pair that would straddle the limit moves whole into the next piece, so
// the earlier piece is one unit short; a pair that ends exactly at the limit stays where it is.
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
            // A last unit from 0xD800 to 0xDBFF is a high surrogate, the first half of a pair.
            EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << "a piece ends inside a character";
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(joined, c.text);
    }
    // A limit of one unit still moves on.
    EXPECT_EQ(ConsolePieces(pair, 1).size(), 2u);
}

} // namespace
