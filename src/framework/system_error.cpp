/*
 * Turns a Windows error code into readable text: SystemErrorText fetches the system's message
 * without filling its inserts, trims the trailing line break and spaces, and hands the rest to
 * FillInserts, which puts the quoted subject in place of each %n insert.
 */
#include "framework/system_error.h"

namespace kavrel {

namespace {

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

} // namespace

std::wstring FillInserts(std::wstring_view text, std::wstring_view subject) {
    const std::wstring named = subject.empty() ? L"the file" : L"\"" + std::wstring(subject) + L"\"";
    std::wstring filled;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the very end is copied as it is.
        if (text[i] != L'%' || i + 1 == text.size()) {
            filled += text[i];
            continue;
        }
        if (text[i + 1] == L'%') {
            filled += L'%';
            ++i;
            continue;
        }
        // "%0" and a percent before a non-digit stay as typed: only %1 to %99 are inserts.
        if (!IsDigit(text[i + 1]) || text[i + 1] == L'0') {
            filled += text[i];
            continue;
        }
        // At most two digits are taken: "%123" fills %12 and keeps "3" as text.
        size_t end = i + 2;
        if (end < text.size() && IsDigit(text[end]))
            ++end;
        // "%1!s!": the format between the marks goes with the insert.
        if (end < text.size() && text[end] == L'!') {
            // Without a closing "!" the format text stays after the subject.
            const size_t close = text.find(L'!', end + 1);
            if (close != std::wstring_view::npos)
                end = close + 1;
        }
        filled += named;
        i = end - 1;
    }
    return filled;
}

std::wstring SystemErrorText(DWORD error, std::wstring_view subject) {
    wchar_t* buffer = nullptr;
    // The inserts are filled here: FormatMessageW would read an argument for each, and a text can hold any number.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"";
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    // When the system has no text for the code, the number stands in its place, e.g. "system error
    // 1234".
    if (text.empty())
        return L"system error " + std::to_wstring(error);
    return FillInserts(text, subject);
}

} // namespace kavrel
