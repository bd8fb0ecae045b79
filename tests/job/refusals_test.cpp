/*
 * Checks RefuseJob, which takes a JobChoice and returns the refusal text for the error box, or an
 * empty string when the job may start. Each case starts from Good() and changes one field, so a
 * returned text belongs to that change alone.
 */
#include "job/refusals.h"

#include <gtest/gtest.h>

namespace {

// The 2.0 entry has two channel names and the 5.1 entry has six. Good's two rows fit only the
// first entry.
const LayoutTable kTable = {{"2.0", 0, {"L", "R"}}, {"5.1", 7, {"L", "R", "C", "LFE", "Ls", "Rs"}}};

// The baseline every case edits. As the "ready" case shows, it passes every check.
JobChoice Good() {
    JobChoice choice;
    choice.inputAccepted = true;
    choice.offered = &kTable;
    choice.layoutIndex = 0;
    choice.bits = 32;
    choice.outputPath = L"D:\\a\\movie.wavs";
    // There are two row flags, one per channel of the 2.0 layout. Choosing index 1 (six channels)
    // therefore gives the "does not match" refusal.
    choice.rowIncluded = {true, false};
    return choice;
}

// Several distinct faults share one text. A refused input and a missing table both ask for an
// input file, and index -1 and index 2 both ask for a layout. Bits other than 16, 24 or 32 are
// refused, 0 and 20 included.
TEST(JobChecks, RefusesWhatWouldReadPastATableOrWriteNothing) {
    const struct {
        const char* name;
        void (*change)(JobChoice&);
        const wchar_t* refusal;
    } cases[] = {
        {"ready", [](JobChoice&) {}, L""},
        {"input refused", [](JobChoice& c) { c.inputAccepted = false; },
         L"Choose a TrueHD, AC-3 or E-AC-3 file to decode first."},
        {"no table", [](JobChoice& c) { c.offered = nullptr; },
         L"Choose a TrueHD, AC-3 or E-AC-3 file to decode first."},
        {"typed layout", [](JobChoice& c) { c.layoutIndex = -1; }, L"Choose an output layout from the Channels list."},
        {"index past the table", [](JobChoice& c) { c.layoutIndex = 2; },
         L"Choose an output layout from the Channels list."},
        {"no bits chosen", [](JobChoice& c) { c.bits = 0; }, L"Choose 16, 24 or 32 from the Bits list."},
        {"bits not offered", [](JobChoice& c) { c.bits = 20; }, L"Choose 16, 24 or 32 from the Bits list."},
        {"blank output", [](JobChoice& c) { c.outputPath = L"  "; }, L"Enter a name for the output."},
        {"nothing ticked",
         [](JobChoice& c) {
             c.rowIncluded = {false, false};
         },
         L"Tick at least one channel to write."},
        {"nothing ticked but one RF64 file",
         [](JobChoice& c) {
             // With RF64 on, a job with no ticked rows is accepted.
             c.rowIncluded = {false, false};
             c.rf64 = true;
         },
         L""},
        {"rows of another layout", [](JobChoice& c) { c.layoutIndex = 1; },
         L"The channel list does not match the chosen layout; choose the layout again."},
    };
    for (const auto& c : cases) {
        JobChoice choice = Good();
        c.change(choice);
        EXPECT_EQ(RefuseJob(choice), c.refusal) << c.name;
    }
}

// Only the last path component is checked, up to its first dot, ignoring case, with forward
// slashes accepted as separators. The message quotes the name as typed, for example "Aux " with
// its blank. COM0, COM10, CONSOLE, movie.CON and a CON folder are not refused.
TEST(JobChecks, RefusesOutputNamesWindowsOpensAsDevices) {
    const struct {
        const wchar_t* output;
        const wchar_t* device; // null: a file name
    } cases[] = {
        {L"D:\\a\\CON.wavs", L"CON"},         {L"D:\\a\\con", L"con"},
        {L"D:\\a\\nul.movie.wavs", L"nul"},   {L"D:\\a\\Aux .wavs", L"Aux "},
        {L"D:/a/prn.wavs", L"prn"},           {L"D:\\a\\COM1.wavs", L"COM1"},
        {L"D:\\a\\lpt9.wavs", L"lpt9"},       {L"D:\\a\\COM\u00B9.wavs", L"COM\u00B9"},
        {L"D:\\a\\CONOUT$.wavs", L"CONOUT$"}, {L"CON.wavs", L"CON"},
        {L"D:\\a\\COM0.wavs", nullptr},       {L"D:\\a\\COM10.wavs", nullptr},
        {L"D:\\a\\CONSOLE.wavs", nullptr},    {L"D:\\a\\movie.CON.wavs", nullptr},
        {L"D:\\CON\\movie.wavs", nullptr},
    };
    for (const auto& c : cases) {
        JobChoice choice = Good();
        choice.outputPath = c.output;
        const std::wstring expected =
            c.device ? L"\"" + std::wstring(c.device) +
                           L"\" is the name of a device on Windows, not of a file: choose another output name."
                     : L"";
        // PrintToString makes the wide output path readable in the failure message.
        EXPECT_EQ(RefuseJob(choice), expected) << testing::PrintToString(std::wstring(c.output));
    }
}

} // namespace
