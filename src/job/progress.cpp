#include "job/progress.h"

#include <regex>

Marker MarkerOf(std::wstring_view text) {
    if (text == L"100")
        return Marker::Hundred;
    if (text == L"OK")
        return Marker::Ok;
    return Marker::None;
}

std::optional<int> ParseProgress(std::wstring_view piece) {
    // Compiled once: every read of the launcher's output comes through here.
    static const std::wregex figure(L"[0-9]{1,3}[.,][0-9](?= %\\))");
    const std::wcregex_iterator end;
    std::wcregex_iterator last = end;
    for (std::wcregex_iterator it(piece.data(), piece.data() + piece.size(), figure); it != end; ++it)
        last = it;
    if (last == end)
        return std::nullopt;

    int percent = 0;
    for (auto at = (*last)[0].first; *at != L'.' && *at != L','; ++at)
        percent = percent * 10 + (*at - L'0');
    if (percent == 0)
        return std::nullopt;
    return percent;
}
