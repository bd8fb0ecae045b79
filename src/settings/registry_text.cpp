/*
 * Scans at most `units` units, so unterminated data is never read past its end.
 */
#include "settings/registry_text.h"

std::wstring RegistryValueText(const wchar_t* data, std::size_t units) {
    if (data == nullptr)
        return {};
    std::size_t length = 0;
    while (length < units && data[length] != L'\0')
        ++length;
    return std::wstring(data, length);
}
