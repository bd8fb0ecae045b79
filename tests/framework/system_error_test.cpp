/*
 * Checks how a system message gets its inserts filled and how its final text is formed.
 * FillInserts replaces each numbered insert with the quoted subject, including any format spec
 * such as !s!. It turns %% into % and keeps %0 and a bare % as they are. For an empty subject it
 * puts in "the file" without quotes. SystemErrorText must drop the message's line break, name the
 * file in quotes, and fall back to the code in decimal when the system has no text for it.
 */
#include "framework/system_error.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/text.h"

namespace {

TEST(SystemError, InsertsNameTheSubjectQuotedAndNeverStayRaw) {
    const struct {
        const wchar_t* text;
        const wchar_t* subject;
        const wchar_t* filled;
    } cases[] = {
        {L"Bad EXE format for %1.", L"C:\\x\\gst-launch-1.0.exe", L"Bad EXE format for \"C:\\x\\gst-launch-1.0.exe\"."},
        {L"%1 is not a valid Win32 application.", L"a.exe", L"\"a.exe\" is not a valid Win32 application."},
        {L"Insert %2 into drive %1.", L"D:", L"Insert \"D:\" into drive \"D:\"."},
        {L"Cannot run %1!s! now.", L"b.exe", L"Cannot run \"b.exe\" now."},
        {L"%12 and %1", L"f", L"\"f\" and \"f\""},
        {L"Bad EXE format for %1.", L"", L"Bad EXE format for the file."},
        {L"100%% done, %0, 50% and a last %", L"f", L"100% done, %0, 50% and a last %"},
        {L"No inserts at all.", L"f", L"No inserts at all."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kavrel::FillInserts(c.text, c.subject), c.filled) << ToUtf8(c.text);
}

TEST(SystemError, TheSystemsTextEndsWithoutItsLineBreakAndNamesItsFile) {
    const std::wstring badFormat = kavrel::SystemErrorText(ERROR_BAD_EXE_FORMAT, L"C:\\tools\\x.exe");
    EXPECT_EQ(badFormat.find(L'%'), std::wstring::npos) << ToUtf8(badFormat);
    EXPECT_NE(badFormat.find(L"\"C:\\tools\\x.exe\""), std::wstring::npos) << ToUtf8(badFormat);
    const std::wstring notFound = kavrel::SystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(notFound.empty());
    EXPECT_NE(notFound.back(), L'\n');
    // 0x2000FFFF is 536936447 when written in decimal.
    EXPECT_EQ(kavrel::SystemErrorText(0x2000FFFF), L"system error 536936447") << "a code the system has no text for";
}

} // namespace
