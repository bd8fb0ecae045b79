/*
 * Turns the text the launcher prints during a decode into the number on the progress bar, and
 * these tables pin that behaviour. Whole-text end markers are recognised first, then "(NN.N %)"
 * figures, then "H:MM:SS.s / " positions. A gauge built from the input's timing turns each piece
 * it is given into a percentage to show, or into nothing. Each table case reports its index when
 * it fails.
 */
#include "job/progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A marker is recognised only when the whole text is exactly "100" or "OK". Case matters, and
// surrounding blanks, a trailing newline or extra digits all give Marker::None.
TEST(MarkerOf, OnlyTheWholeTextIsAMarker) {
    const struct {
        const wchar_t* text;
        Marker expected;
    } cases[] = {
        {L"100", Marker::Hundred}, {L"OK", Marker::Ok},      {L"OK\n", Marker::None}, {L" 100", Marker::None},
        {L"100 ", Marker::None},   {L"1000", Marker::None},  {L"10", Marker::None},   {L"ok", Marker::None},
        {L"", Marker::None},       {L"100.0", Marker::None}, {L"OKAY", Marker::None},
    };
    // &c - cases is the row's index in the table, so a failure names the row.
    for (const auto& c : cases)
        EXPECT_EQ(MarkerOf(c.text), c.expected) << "case " << (&c - cases);
}

// A figure is up to three digits, a dot or a comma, one digit, a blank and "%)". The integer part
// is truncated and not clamped: 99.9 gives 99 and 150.0 gives 150. The three-digit limit means
// "(1234.5 %)" matches from "234". The last figure in the piece wins.
TEST(ParseProgress, TakesTheIntegerPartOfTheLastFigure) {
    const struct {
        const wchar_t* piece;
        std::optional<int> expected;
    } cases[] = {
        {L"0:00:01.2 / 0:00:10.0 (12.5 %)\r", 12},
        {L"(42.5 %)", 42},
        {L"(99.9 %)", 99},
        {L"(100.0 %)", 100},
        {L"(150.0 %)", 150},
        {L"(12,5 %)", 12},
        {L"(007.5 %)", 7},
        {L"12.5 %)", 12},
        {L"\u8FDB\u5EA6 (33.3 %)", 33},
        // Several rewritten lines in one read: the newest figure counts.
        {L"0:00:01.0 / 0:00:10.0 (10.0 %)\r0:00:02.0 / 0:00:10.0 (20.5 %)\r0:00:03.0 / 0:00:10.0 (30.1 %)\r", 30},
        {L"Setting pipeline to PLAYING ...\r\n0:00:09.9 / 0:00:10.0 (99.0 %)\r\nGot EOS from element\r\n", 99},
        // Three digits at most, so the match starts inside a longer number.
        {L"(1234.5 %)", 234},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProgress(c.piece), c.expected) << "case " << (&c - cases);
}

TEST(ParseProgress, IgnoresWhatIsNotAOneDecimalFigure) {
    const wchar_t* const pieces[] = {
        L"",
        L"( 0.8 %)",
        L"(0.0 %)",
        L"( 5 %)",
        L"( 12.34 %)",
        L"(12.5%)",
        L"(12.5 %",
        L"(12.5 % )",
        L"(12. %)",
        L"(.5 %)",
        L"0:00:01.2 / 0:00:10.0",
        L"Setting pipeline to PAUSED ...\r\n",
        // A figure split between two reads is seen in neither.
        L"0:00:01.2 / 0:00:10.0 (12.",
        L"5 %)\r",
        // The last figure decides even when it is below one and an earlier one was not.
        L"(50.0 %)\r(0.5 %)\r",
    };
    for (const auto& piece : pieces)
        EXPECT_EQ(ParseProgress(piece), std::nullopt) << "case " << (&piece - pieces);
}

// Markers are checked on the whole text before figures are searched. "OK" gives OutputEnded with
// percent 0, and "100" gives Percent 100. A piece that only ends in "OK" falls through to its
// figure, and a sub-one figure gives Kind::None.
TEST(ReadProgressReport, MarkersComeBeforeFigures) {
    const struct {
        const wchar_t* text;
        ProgressReport::Kind kind;
        int percent;
    } cases[] = {
        {L"100", ProgressReport::Kind::Percent, 100},
        {L"OK", ProgressReport::Kind::OutputEnded, 0},
        {L"0:00:01.0 / 0:00:02.0 (50.0 %)\n", ProgressReport::Kind::Percent, 50},
        // Launcher output that merely ends in "OK" or reads "100" inside a line is no marker.
        {L"0:00:02.0 / 0:00:02.0 (100.0 %)\nOK", ProgressReport::Kind::Percent, 100},
        {L"Setting pipeline to PAUSED ...\n", ProgressReport::Kind::None, 0},
        {L"0:00:00.0 / 0:00:02.0 (0.4 %)\n", ProgressReport::Kind::None, 0},
    };
    for (const auto& c : cases) {
        const ProgressReport report = ReadProgressReport(c.text);
        EXPECT_EQ(report.kind, c.kind) << "case " << (&c - cases);
        EXPECT_EQ(report.percent, c.percent) << "case " << (&c - cases);
    }
}

} // namespace

namespace {

// A position is hours of any length, then two-digit minutes and seconds, an optional decimal part,
// and " / ". For example, 1:02:03.4 is 3600 + 120 + 3.4 = 3723.4 s. The position 99:99:99. means
// unknown and gives nothing. The last complete position counts, even when a cut line follows it.
TEST(ParsePosition, ReadsTheLastPositionWhetherOrNotTheDurationIsKnown) {
    const struct {
        const wchar_t* piece;
        std::optional<double> seconds;
    } cases[] = {
        {L"0:00:01.2 / 99:99:99.\n", 1.2},
        {L"0:00:00.0 / 0:00:02.0 (4.9 %)\n", 0.0},
        {L"1:02:03.4 / 99:99:99.\r", 3723.4},
        // Cut after nine characters, a position from ten hours on keeps no decimal.
        {L"10:00:01. / 99:99:99.\n", 36001.0},
        {L"123:00:00 / 99:99:99.\n", 442800.0},
        {L"Setting pipeline to PLAYING ...\n0:00:01.0 / 99:99:99.\n0:00:02.5 / 99:99:99.\n", 2.5},
        // An unknown position, or a piece cut inside a line, tells nothing.
        {L"99:99:99. / 99:99:99.\n", std::nullopt},
        {L"0:00:01.2 / ", std::nullopt},
        {L"5 / 99:99:99.\n", std::nullopt},
        {L"0:0:01.2 / 99:99:99.\n", std::nullopt},
        {L"0:00:1.2 / 99:99:99.\n", std::nullopt},
        {L"0:00:01.2 /99:99:99.\n", std::nullopt},
        {L"Got EOS from element \"pipeline0\".\n", std::nullopt},
        {L"", std::nullopt},
        // The last readable position counts, even behind a line that is not one.
        {L"0:00:03.0 / 99:99:99.\n0:00:0", 3.0},
    };
    for (const auto& c : cases) {
        const std::optional<double> seconds = ParsePosition(c.piece);
        // The presence check is an ASSERT, so the dereference below only runs when both values
        // exist.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << "case " << (&c - cases);
        if (seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds) << "case " << (&c - cases);
        }
    }
}

// The first timing field is a duration in seconds, and a true third field marks that duration as
// only a bound, which makes Estimated() true. With exact 6.0 s, position 5.9 gives 5.9/6 = 98.3,
// shown as 98. With bound 4.0 s, position 4.0 is held at 99 until the "100" marker arrives. A
// launcher figure of 100.0 % also shows 99.
TEST(ProgressGauge, ShowsTheLaunchersFigureElsePositionOverTheKnownDuration) {
    const InputTiming unknown{0, 48000, false};
    const InputTiming exact{6.0, 48000, false};
    const InputTiming bound{4.0, 48000, true};
    const struct {
        const char* name;
        InputTiming timing;
        std::vector<const wchar_t*> reports;
        std::vector<std::optional<int>> shown;
        bool estimated;
    } cases[] = {
        {"the launcher's figure",
         unknown,
         {L"0:00:00.1 / 0:00:02.0 (4.9 %)\n", L"0:00:01.0 / 0:00:02.0 (50.0 %)\n", L"100"},
         {4, 50, 100},
         false},
        {"its figure wins over the position", exact, {L"0:00:03.0 / 0:00:04.0 (75.0 %)\n"}, {75}, false},
        {"position over the container's duration",
         exact,
         {L"0:00:01.5 / 99:99:99.\n", L"0:00:03.0 / 99:99:99.\n", L"0:00:05.9 / 99:99:99.\n", L"100", L"OK"},
         {25, 50, 98, 100, std::nullopt},
         false},
        {"position over a bound is estimated", bound, {L"0:00:01.0 / 99:99:99.\n"}, {25}, true},
        {"no duration, no percentage",
         unknown,
         {L"0:00:01.0 / 99:99:99.\n", L"Setting pipeline to PAUSED ...\n", L"100"},
         {std::nullopt, std::nullopt, 100},
         false},
        {"never backwards",
         exact,
         {L"0:00:03.0 / 99:99:99.\n", L"0:00:01.0 / 99:99:99.\n", L"0:00:03.0 / 99:99:99.\n",
          L"0:00:00.0 / 0:00:06.0 (40.0 %)\n", L"0:00:00.0 / 0:00:06.0 (60.0 %)\n"},
         {50, std::nullopt, std::nullopt, std::nullopt, 60},
         false},
        // A stream longer than its bound decodes on past it; only the end marker fills the bar.
        {"99 until the end marker",
         bound,
         {L"0:00:04.0 / 99:99:99.\n", L"0:00:09.0 / 99:99:99.\n", L"0:00:03.0 / 0:00:03.0 (100.0 %)\n", L"100"},
         {99, std::nullopt, std::nullopt, 100},
         true},
        {"the launcher's 100.0 % is not the end", unknown, {L"0:00:02.0 / 0:00:02.0 (100.0 %)\n"}, {99}, false},
    };
    // Each case gets a fresh gauge, so no shown value carries over between cases. Take returns
    // nothing when the value would not rise. In "never backwards", 50 is followed by 1.0 s, 3.0 s
    // and 40 %, each giving nothing, then 60 is shown.
    for (const auto& c : cases) {
        ProgressGauge gauge(c.timing);
        std::vector<std::optional<int>> shown;
        for (const wchar_t* report : c.reports)
            shown.push_back(gauge.Take(report));
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(gauge.Estimated(), c.estimated) << c.name;
    }
}

} // namespace
