#include "job/completion.h"

#include <regex>
#include <string_view>

namespace {

const wchar_t kErrorCaption[] = L"Error\uFF01";
const wchar_t kSuccessCaption[] = L"Success\uFF01";

// Every match begins with its literal, so the search starts there instead of trying each position of a long output.
bool SearchFrom(const std::wstring& text, const wchar_t* literal, const std::wregex& pattern, std::wsmatch& match) {
    const size_t at = text.find(literal);
    if (at == std::wstring::npos)
        return false;
    return std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(at), text.cend(), match, pattern);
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
    // '.' stops at line ends, and the greedy first group leaves the text after the line's last ": " to the second.
    static const std::wregex errorLine(L"ERROR:(.*): (.*)");
    static const std::wregex successLine(L"Execution ended after ([0-9]*:[0-9]*:[0-9]*\\.[0-9]{0,2})");

    std::wsmatch match;
    if (SearchFrom(run.output, L"ERROR:", errorLine, match)) {
        std::wstring text = match[2].str();
        if (!text.empty() && text.back() == L'\r')
            text.pop_back();
        return {CompletionMessage::Kind::Error, kErrorCaption, text};
    }
    if (SearchFrom(run.output, L"Execution ended after ", successLine, match))
        return {CompletionMessage::Kind::Success, kSuccessCaption, L"Decoding completed\uFF1A" + match[1].str()};
    if (run.aborted || run.exitCode == 0)
        return {};

    const std::wstring code = L"The decoder ended with exit code " + ExitCodeText(run.exitCode);
    const std::wstring_view lastLine = LastNonBlankLine(run.output);
    if (lastLine.empty())
        return {CompletionMessage::Kind::Error, kErrorCaption, code + L" and printed nothing."};
    return {CompletionMessage::Kind::Error, kErrorCaption, code + L": " + std::wstring(lastLine)};
}
