#include "job/progress.h"

#include <algorithm>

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

namespace {

// Reads `count` digits, or at least one when `count` is 0, from `at` on; nothing when they are not there.
std::optional<long long> Digits(std::wstring_view text, size_t& at, size_t count) {
    long long value = 0;
    size_t read = 0;
    // Eighteen digits keep the value inside a long long.
    while (at < text.size() && IsDigit(text[at]) && (count == 0 ? read < 18 : read < count)) {
        value = value * 10 + (text[at] - L'0');
        ++at;
        ++read;
    }
    if (read == 0 || (count != 0 && read != count))
        return std::nullopt;
    return value;
}

// "H:MM:SS", "H:MM:SS." or "H:MM:SS.d..." filling the whole of `text`.
std::optional<double> ClockSeconds(std::wstring_view text) {
    size_t at = 0;
    const auto hours = Digits(text, at, 0);
    if (!hours || at >= text.size() || text[at++] != L':')
        return std::nullopt;
    const auto minutes = Digits(text, at, 2);
    if (!minutes || *minutes > 59 || at >= text.size() || text[at++] != L':')
        return std::nullopt;
    const auto seconds = Digits(text, at, 2);
    if (!seconds || *seconds > 59)
        return std::nullopt;
    double fraction = 0;
    if (at < text.size() && text[at] == L'.') {
        for (double scale = 0.1; ++at < text.size() && IsDigit(text[at]); scale /= 10)
            fraction += (text[at] - L'0') * scale;
    }
    if (at != text.size())
        return std::nullopt;
    return static_cast<double>(*hours) * 3600 + static_cast<double>(*minutes) * 60 + static_cast<double>(*seconds) +
           fraction;
}

bool IsClockCharacter(wchar_t c) {
    return IsDigit(c) || c == L':' || c == L'.';
}

} // namespace

std::optional<double> ParsePosition(std::wstring_view piece) {
    for (size_t separator = piece.rfind(L" / "); separator != std::wstring_view::npos;
         separator = separator == 0 ? std::wstring_view::npos : piece.rfind(L" / ", separator - 1)) {
        // The duration follows as a time, known or not.
        if (separator + 3 >= piece.size() || !IsDigit(piece[separator + 3]))
            continue;
        size_t first = separator;
        while (first > 0 && IsClockCharacter(piece[first - 1]))
            --first;
        if (const std::optional<double> seconds = ClockSeconds(piece.substr(first, separator - first)))
            return seconds;
    }
    return std::nullopt;
}

std::optional<int> ProgressGauge::Take(std::wstring_view text) {
    const Marker marker = MarkerOf(text);
    if (marker == Marker::Ok)
        return std::nullopt;
    int candidate = 0;
    bool fromBound = false;
    if (marker == Marker::Hundred) {
        candidate = 100;
        fromBound = estimated;
    } else if (const std::optional<int> given = ParseProgress(text)) {
        candidate = std::min(*given, 99);
    } else if (const std::optional<double> position = ParsePosition(text); position && duration > 0) {
        // Past a bound the decode goes on: the bar waits at 99 for the end marker.
        candidate = static_cast<int>(std::min(*position / duration * 100, 99.0));
        fromBound = bound;
    } else {
        return std::nullopt;
    }
    if (candidate <= percent)
        return std::nullopt;
    percent = candidate;
    estimated = fromBound;
    return percent;
}
