/*
 * Converts between UTF-16 and narrow text with MultiByteToWideChar and WideCharToMultiByte. Each
 * is called twice: once to measure, then once to fill a buffer of exactly that size. Both
 * directions pass flags that make a conversion fail rather than substitute, and report that
 * failure as nothing. ToUtf8 and widen_text build on them; widen_text tries UTF-8, then the ANSI
 * code page, then cuts the result to fit a buffer.
 */
#include "framework/text.h"

#include <climits>

#include <windows.h>

std::optional<std::wstring> WideFromBytes(unsigned codePage, std::string_view bytes) {
    if (bytes.empty())
        return std::wstring();
    // The Win32 calls take an int length, so input longer than INT_MAX is refused rather than cut
    // short.
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0)
        return std::nullopt;
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    // A second count that differs from the first means the text did not convert as measured.
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, result.data(), needed) != needed)
        return std::nullopt;
    return result;
}

std::optional<std::string> BytesFromWide(unsigned codePage, std::wstring_view text) {
    if (text.empty())
        return std::string();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    // UTF-8 reports invalid input through the flag; other code pages through the default-character flag, which
    // UTF-8 refuses to take.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultArgument = utf8 ? nullptr : &usedDefault;
    const int needed =
        WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefaultArgument);
    // usedDefault is set when a character had no form in the code page and was replaced.
    if (needed <= 0 || usedDefault)
        return std::nullopt;
    std::string result(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, result.data(), needed, nullptr,
                            usedDefaultArgument) != needed ||
        usedDefault)
        return std::nullopt;
    return result;
}

std::string ToUtf8(std::wstring_view text) {
    return BytesFromWide(CP_UTF8, text).value_or(std::string());
}

std::wstring widen_text(std::string_view text, std::size_t capacity) {
    if (capacity <= 1 || text.empty())
        return {};
    std::optional<std::wstring> result = WideFromBytes(CP_UTF8, text);
    if (!result)
        result = WideFromBytes(CP_ACP, text);
    if (!result)
        return {};
    // With capacity 4 and five units, three are kept, or two if the third is a high surrogate.
    if (result->size() >= capacity) {
        std::size_t keep = capacity - 1;
        // Never leave half of a surrogate pair at the cut.
        if (keep > 0 && IS_HIGH_SURROGATE((*result)[keep - 1]))
            --keep;
        result->resize(keep);
    }
    return *result;
}
