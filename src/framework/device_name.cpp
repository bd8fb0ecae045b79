#include "framework/device_name.h"

#include <algorithm>
#include <string_view>

namespace kavrel {

std::wstring WindowsDeviceName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring stem = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    stem.resize(std::min(stem.find(L'.'), stem.size()));
    std::wstring name = stem;
    // Windows ignores blanks at the end of the device part.
    name.erase(name.find_last_not_of(L' ') + 1);
    for (auto& c : name)
        c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (name == device)
            return stem;
    }
    // COM1 to COM9 and LPT1 to LPT9, with the superscript digits 1, 2 and 3 too.
    const std::wstring_view digits = L"123456789\u00B9\u00B2\u00B3";
    if (name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
        digits.find(name[3]) != std::wstring_view::npos)
        return stem;
    return {};
}

} // namespace kavrel
