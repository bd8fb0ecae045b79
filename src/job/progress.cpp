#include "job/progress.h"

Marker MarkerOf(std::wstring_view text) {
    if (text == L"100")
        return Marker::Hundred;
    if (text == L"OK")
        return Marker::Ok;
    return Marker::None;
}

namespace {

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

} // namespace

// The last figure is found from the end: a launcher that prints megabytes between two reads must not make every read
// a scan of all of it. Figures cannot overlap (each ends right before " %)"), so this is the last left-to-right match.
std::optional<int> ParseProgress(std::wstring_view piece) {
    for (size_t end = piece.rfind(L" %)"); end != std::wstring_view::npos && end >= 3;
         end = end == 0 ? std::wstring_view::npos : piece.rfind(L" %)", end - 1)) {
        const size_t separator = end - 2;
        if (!IsDigit(piece[end - 1]) || (piece[separator] != L'.' && piece[separator] != L','))
            continue;
        size_t first = separator;
        while (first > 0 && separator - first < 3 && IsDigit(piece[first - 1]))
            --first;
        if (first == separator)
            continue;
        int percent = 0;
        for (size_t at = first; at < separator; ++at)
            percent = percent * 10 + (piece[at] - L'0');
        if (percent == 0)
            return std::nullopt;
        return percent;
    }
    return std::nullopt;
}

ProgressReport ReadProgressReport(std::wstring_view text) {
    switch (MarkerOf(text)) {
    case Marker::Ok:
        return {ProgressReport::Kind::OutputEnded, 0};
    case Marker::Hundred:
        return {ProgressReport::Kind::Percent, 100};
    case Marker::None:
        break;
    }
    if (const std::optional<int> value = ParseProgress(text))
        return {ProgressReport::Kind::Percent, *value};
    return {};
}
