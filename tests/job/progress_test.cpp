#include "job/progress.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(MarkerOf, OnlyTheWholeTextIsAMarker) {
    const struct {
        const wchar_t* text;
        Marker expected;
    } cases[] = {
        {L"100", Marker::Hundred}, {L"OK", Marker::Ok},      {L"OK\n", Marker::None}, {L" 100", Marker::None},
        {L"100 ", Marker::None},   {L"1000", Marker::None},  {L"10", Marker::None},   {L"ok", Marker::None},
        {L"", Marker::None},       {L"100.0", Marker::None}, {L"OKAY", Marker::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkerOf(c.text), c.expected) << "case " << (&c - cases);
}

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
