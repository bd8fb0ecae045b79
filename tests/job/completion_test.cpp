/*
 * Pins down how DecideCompletion turns a decoder run's captured output, exit code and abort flag
 * into one message of kind, caption and text. Read in order, the case table gives the rules. An
 * ERROR line carrying a message wins. A success line counts only with exit code 0. An abort
 * otherwise yields no message. A non-zero exit code quotes the last non-blank line, or says
 * nothing was printed. Exit 0 with neither line yields none. The last two tests feed very long
 * outputs and million-character lines.
 */
#include "job/completion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = CompletionMessage::Kind;

// Both captions end in the full-width exclamation mark U+FF01, so a plain '!' would fail every
// comparison; the success texts use the full-width colon U+FF1A the same way.
const std::wstring kError = L"Error\uFF01";
const std::wstring kSuccess = L"Success\uFF01";

// Nine fractional digits and a CRLF end: the expected time keeps two of them, 0:01:23.45, so the
// digits are cut, not rounded, which would give .46.
const wchar_t kSuccessLine[] = L"Execution ended after 0:01:23.456789012\r\n";
// Only the second ERROR line has text after a further colon and blank, so it alone gives 'Resource
// not found.'; the first, whose text holds no such pair, counts as no error line.
const wchar_t kNotFound[] =
    L"Setting pipeline to PAUSED ...\r\n"
    L"ERROR: Pipeline doesn't want to pause.\r\n"
    L"ERROR: from element /GstPipeline:pipeline0/GstFileSrc:filesrc0: Resource not found.\r\n"
    L"Additional debug info:\r\n"
    L"../plugins/elements/gstfilesrc.c(557): gst_file_src_start (): /GstPipeline:pipeline0/GstFileSrc:filesrc0:\r\n"
    L"No such file \"D:\\x.thd\"\r\n"
    L"Setting pipeline to NULL ...\r\n";

// name goes to SCOPED_TRACE, output, exitCode and aborted form the input, and the last three
// fields the whole expected message; Kind::None rows expect both strings empty.
struct CompletionCase {
    const char* name;
    std::wstring output;
    uint32_t exitCode;
    bool aborted;
    Kind kind;
    std::wstring caption;
    std::wstring text;
};

// Traces worth knowing: 'ERROR: a: b\r(12.5 %)\r' gives 'b', as a carriage return ends a line like
// a newline; 'ERROR: ERROR: a: b: c' gives 'c', the text after the last colon and blank; codes
// from 0x80000000 up show in hex while 0x7FFFFFFF stays decimal, 2147483647; '  last line ' is
// quoted trimmed, the blank lines after it skipped.
const CompletionCase kCases[] = {
    {"success only", L"Setting pipeline to PLAYING ...\n(100.0 %)\nExecution ended after 0:00:10.25\n", 0, false,
     Kind::Success, kSuccess, L"Decoding completed\uFF1A0:00:10.25"},
    {"nine decimals cut to two", kSuccessLine, 0, false, Kind::Success, kSuccess,
     L"Decoding completed\uFF1A0:01:23.45"},
    {"success without decimals", L"Execution ended after 0:00:07.\n", 0, false, Kind::Success, kSuccess,
     L"Decoding completed\uFF1A0:00:07."},
    {"a success line with a non-zero exit code is a failure", L"(100.0 %)\nExecution ended after 0:01:23.456\n", 1,
     false, Kind::Error, kError, L"The decoder ended with exit code 1: Execution ended after 0:01:23.456"},
    {"a completed run stays complete when the stop came late", kSuccessLine, 0, true, Kind::Success, kSuccess,
     L"Decoding completed\uFF1A0:01:23.45"},
    {"a run ended by the stop after its success line", kSuccessLine, 1, true, Kind::None, L"", L""},
    {"error only", L"ERROR: from element /GstPipeline:pipeline0/GstFileSrc:filesrc0: Resource not found.\n", 1, false,
     Kind::Error, kError, L"Resource not found."},
    {"first error line with a colon and blank wins", kNotFound, 1, false, Kind::Error, kError, L"Resource not found."},
    {"error wins over success", std::wstring(kNotFound) + kSuccessLine, 0, false, Kind::Error, kError,
     L"Resource not found."},
    {"success line before the error", std::wstring(kSuccessLine) + kNotFound, 0, false, Kind::Error, kError,
     L"Resource not found."},
    {"error text runs to the line end",
     L"ERROR: pipeline could not be constructed: no element \"x\".\r\nnext: line\r\n", 1, false, Kind::Error, kError,
     L"no element \"x\"."},
    {"error line rewritten with a carriage return", L"ERROR: a: b\r(12.5 %)\r", 1, false, Kind::Error, kError, L"b"},
    {"error wins over an abort", kNotFound, 1, true, Kind::Error, kError, L"Resource not found."},
    {"neither with exit 1", L"WARNING: erroneous pipeline: no element \"x\"\r\n", 1, false, Kind::Error, kError,
     L"The decoder ended with exit code 1: WARNING: erroneous pipeline: no element \"x\""},
    {"neither with exit 255", L"Setting pipeline to PAUSED ...\nPipeline is PREROLLING ...\n", 255, false, Kind::Error,
     kError, L"The decoder ended with exit code 255: Pipeline is PREROLLING ..."},
    {"blank lines after the last line", L"first\r\n  last line \r\n \t\r\n\r\n", 2, false, Kind::Error, kError,
     L"The decoder ended with exit code 2: last line"},
    {"progress rewritten in place", L"(10.0 %)\r0:00:02.0 / 0:00:10.0 (20.0 %)\r", 3, false, Kind::Error, kError,
     L"The decoder ended with exit code 3: 0:00:02.0 / 0:00:10.0 (20.0 %)"},
    {"crash status in hex", L"", 0xC0000005u, false, Kind::Error, kError,
     L"The decoder ended with exit code 0xC0000005 and printed nothing."},
    {"first hex code", L"x", 0x80000000u, false, Kind::Error, kError,
     L"The decoder ended with exit code 0x80000000: x"},
    {"last decimal code", L"x", 0x7FFFFFFFu, false, Kind::Error, kError,
     L"The decoder ended with exit code 2147483647: x"},
    {"only blanks printed", L"\r\n \r\n", 1, false, Kind::Error, kError,
     L"The decoder ended with exit code 1 and printed nothing."},
    {"an error line without a message is no error line", L"ERROR: Pipeline doesn't want to pause.\n", 1, false,
     Kind::Error, kError, L"The decoder ended with exit code 1: ERROR: Pipeline doesn't want to pause."},
    {"error text after the last colon and blank", L"ERROR: ERROR: a: b: c\n", 1, false, Kind::Error, kError, L"c"},
    {"empty text before the colon", L"ERROR:: x\n", 1, false, Kind::Error, kError, L"x"},
    {"a later error line when the first has no message", L"ERROR: stop\nERROR: from x: y\n", 1, false, Kind::Error,
     kError, L"y"},
    {"success line that is no time, then one that is", L"Execution ended after soon\nExecution ended after 1:2:3.4\n",
     0, false, Kind::Success, kSuccess, L"Decoding completed\uFF1A1:2:3.4"},
    {"empty time fields", L"Execution ended after ::.\n", 0, false, Kind::Success, kSuccess,
     L"Decoding completed\uFF1A::."},
    {"neither with exit 0", L"Setting pipeline to PAUSED ...\n", 0, false, Kind::None, L"", L""},
    {"aborted with exit 1 and no lines", L"", 1, true, Kind::None, L"", L""},
    {"aborted after progress", L"(50.0 %)\r", 1, true, Kind::None, L"", L""},
};

// EXPECT_EQ does not end the test, so every row is checked in one run, and SCOPED_TRACE names the
// row in each failure.
TEST(DecideCompletion, FollowsTheRulesInOrder) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const CompletionMessage message = DecideCompletion({c.output, c.exitCode, c.aborted});
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_EQ(message.text, c.text);
    }
}

// A long run prints a progress line for every read; the decision must still find its line behind them.
TEST(DecideCompletion, FindsTheLineBehindALongOutput) {
    // 20000 progress lines of 31 characters, 620000 in all, joined only by carriage returns and
    // all standing before the deciding line.
    std::wstring output;
    for (int i = 0; i < 20000; ++i)
        output += L"0:00:01.2 / 0:00:10.0 (12.5 %)\r";
    const CompletionMessage success = DecideCompletion({output + kSuccessLine, 0, false});
    EXPECT_EQ(success.text, L"Decoding completed\uFF1A0:01:23.45");
    // Exit code 0 and a success line last, yet the error block before it decides: an error line
    // outranks a success line wherever both stand.
    const CompletionMessage error = DecideCompletion({output + kNotFound + kSuccessLine, 0, false});
    EXPECT_EQ(error.text, L"Resource not found.");
}

// Found by reading the pattern matcher: std::regex recursed once per character of a line and overflowed the stack.
TEST(DecideCompletion, LongLinesDoNotExhaustTheStack) {
    // Letters only, so the message after 'x: ' has no colon to split at and must come back whole.
    const std::wstring letters(1000000, L'a');
    EXPECT_EQ(DecideCompletion({L"ERROR: from element x: " + letters + L"\n", 1, false}).text, letters);
    // Without a further colon and blank the line is no error line, so exit code 1 quotes it in
    // full.
    EXPECT_EQ(DecideCompletion({L"ERROR: " + letters, 1, false}).text,
              L"The decoder ended with exit code 1: ERROR: " + letters);
    // An hours field of a million digits shows the time is taken at any width; its fraction .125
    // is cut to .12.
    const std::wstring digits(1000000, L'1');
    EXPECT_EQ(DecideCompletion({L"Execution ended after " + digits + L":0:0.125\n", 0, false}).text,
              L"Decoding completed\uFF1A" + digits + L":0:0.12");
}

} // namespace
