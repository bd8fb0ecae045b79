#include "framework/text.h"

#include <climits>

#include <windows.h>

namespace {

bool Widen(UINT codePage, std::string_view text, std::wstring& result) {
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    result.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, result.data(), needed) == needed;
}

} // namespace

std::wstring widen_text(std::string_view text, std::size_t capacity) {
    std::wstring result;
    if (capacity <= 1 || text.empty() || text.size() > INT_MAX)
        return result;
    if (!Widen(CP_UTF8, text, result)) {
        if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION || !Widen(CP_ACP, text, result))
            return {};
    }
    if (result.size() >= capacity) {
        std::size_t keep = capacity - 1;
        // Never leave half of a surrogate pair at the cut.
        if (keep > 0 && IS_HIGH_SURROGATE(result[keep - 1]))
            --keep;
        result.resize(keep);
    }
    return result;
}
