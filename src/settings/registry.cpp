#include "settings/registry.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "settings/registry_key.h"
#include "settings/registry_text.h"

namespace {

// Registry calls return their error code instead of setting the thread's last error.
void LogFailure(const char* call, LSTATUS status) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s failed with error %ld\n", call, static_cast<long>(status));
    OutputDebugStringA(text);
}

} // namespace

std::wstring ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return {};
    const UniqueRegistryKey key(opened);

    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    // Zero-filled with a spare unit, as a value may be stored without its terminator or with an odd byte count.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD received = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                         &received) != ERROR_SUCCESS)
        return {};
    return RegistryValueText(buffer.data(), received / sizeof(wchar_t));
}

void WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text) {
    HKEY created = nullptr;
    const LSTATUS createStatus = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_SET_VALUE, nullptr, &created, nullptr);
    if (createStatus != ERROR_SUCCESS) {
        LogFailure("RegCreateKeyExW", createStatus);
        throw std::runtime_error("Failed to create or open registry key.");
    }
    const UniqueRegistryKey key(created);

    // The terminator is stored too, so readers that trust it find one.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const LSTATUS setStatus =
        bytes > MAXDWORD ? ERROR_INVALID_PARAMETER
                         : RegSetValueExW(key.get(), valueName.c_str(), 0, REG_EXPAND_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(bytes));
    if (setStatus != ERROR_SUCCESS) {
        LogFailure("RegSetValueExW", setStatus);
        throw std::runtime_error("Failed to write registry value.");
    }
}
