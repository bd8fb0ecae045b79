#include "job/completion.h"

#include <optional>
#include <string_view>

namespace {

const wchar_t kErrorCaption[] = L"Error\uFF01";
const wchar_t kSuccessCaption[] = L"Success\uFF01";

bool IsLineEnd(wchar_t c) {
    return c == L'\n' || c == L'\r';
}

// The message of the first "ERROR:" line that has a ": " after the marker: the text after the line's last ": ".
// Searched by hand: std::regex recurses once per character of ".*" and overflows the stack on a long line.
std::optional<std::wstring> ErrorMessage(const std::wstring& output) {
    const std::wstring_view text(output);
    const std::wstring_view marker = L"ERROR:";
    for (size_t at = text.find(marker); at != std::wstring_view::npos; at = text.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        size_t end = begin;
        while (end < text.size() && !IsLineEnd(text[end]))
            ++end;
        const std::wstring_view line = text.substr(begin, end - begin);
        const size_t separator = line.rfind(L": ");
        if (separator != std::wstring_view::npos)
            return std::wstring(line.substr(separator + 2));
    }
    return std::nullopt;
}

size_t SkipDigits(std::wstring_view text, size_t at, size_t most = std::wstring_view::npos) {
    for (size_t taken = 0; at < text.size() && taken < most && text[at] >= L'0' && text[at] <= L'9'; ++taken)
        ++at;
    return at;
}

// The time after the first "Execution ended after " that reads h:m:s.ff (any number of digits in the first three
// fields, at most two after the dot, as many as there are).
std::optional<std::wstring> DecodingTime(const std::wstring& output) {
    const std::wstring_view text(output);
    const std::wstring_view marker = L"Execution ended after ";
    for (size_t at = text.find(marker); at != std::wstring_view::npos; at = text.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        size_t end = begin;
        bool read = true;
        for (const wchar_t separator : {L':', L':', L'.'}) {
            end = SkipDigits(text, end);
            if (end >= text.size() || text[end] != separator) {
                read = false;
                break;
            }
            ++end;
        }
        if (read)
            return std::wstring(text.substr(begin, SkipDigits(text, end, 2) - begin));
    }
    return std::nullopt;
}

std::wstring_view TrimBlanks(std::wstring_view text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The launcher rewrites its progress line with '\r', so both terminators end a line.
std::wstring_view LastNonBlankLine(std::wstring_view output) {
    size_t end = output.size();
    while (end > 0) {
        const size_t separator = output.find_last_of(L"\r\n", end - 1);
        const size_t begin = separator == std::wstring_view::npos ? 0 : separator + 1;
        const std::wstring_view line = TrimBlanks(output.substr(begin, end - begin));
        if (!line.empty())
            return line;
        if (separator == std::wstring_view::npos)
            break;
        end = separator;
    }
    return {};
}

// Crash statuses such as 0xC0000005 are known by their hex form; ordinary codes read better in decimal.
std::wstring ExitCodeText(uint32_t code) {
    if (code < 0x80000000u)
        return std::to_wstring(code);
    std::wstring text = L"0x00000000";
    for (size_t at = text.size() - 1; code != 0; --at, code >>= 4)
        text[at] = L"0123456789ABCDEF"[code & 0xF];
    return text;
}

} // namespace

CompletionMessage DecideCompletion(const RunEnd& run) {
    if (auto text = ErrorMessage(run.output))
        return {CompletionMessage::Kind::Error, kErrorCaption, std::move(*text)};
    if (run.exitCode == 0) {
        if (const auto time = DecodingTime(run.output))
            return {CompletionMessage::Kind::Success, kSuccessCaption, L"Decoding completed\uFF1A" + *time};
        return {};
    }
    // Ended by the user before it completed: nothing to report.
    if (run.aborted)
        return {};

    const std::wstring code = L"The decoder ended with exit code " + ExitCodeText(run.exitCode);
    const std::wstring_view lastLine = LastNonBlankLine(run.output);
    if (lastLine.empty())
        return {CompletionMessage::Kind::Error, kErrorCaption, code + L" and printed nothing."};
    return {CompletionMessage::Kind::Error, kErrorCaption, code + L": " + std::wstring(lastLine)};
}
