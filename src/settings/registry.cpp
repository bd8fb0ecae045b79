#include "settings/registry.h"

#include <windows.h>

#include <vector>

#include "settings/registry_key.h"
#include "settings/registry_text.h"

namespace {

// A missing key or value is how every first start looks, not a failure.
long Failure(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

} // namespace

std::wstring ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName) {
    long ignored = ERROR_SUCCESS;
    return ReadRegistryString(subKey, valueName, ignored);
}

std::wstring ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName, long& failure) {
    failure = ERROR_SUCCESS;
    HKEY opened = nullptr;
    // Registry calls return their error code instead of setting the thread's last error.
    if (const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &opened);
        status != ERROR_SUCCESS) {
        failure = Failure(status);
        return {};
    }
    const UniqueRegistryKey key(opened);

    DWORD type = REG_NONE;
    DWORD bytes = 0;
    if (const LSTATUS status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &bytes);
        status != ERROR_SUCCESS) {
        failure = Failure(status);
        return {};
    }
    // What RegGetValueW answers when a value is not of the types asked for.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        failure = ERROR_UNSUPPORTED_TYPE;
        return {};
    }
    // Zero-filled with a spare unit, as a value may be stored without its terminator or with an odd byte count.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD received = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (const LSTATUS status = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(buffer.data()), &received);
        status != ERROR_SUCCESS) {
        failure = Failure(status);
        return {};
    }
    return RegistryValueText(buffer.data(), received / sizeof(wchar_t));
}

void WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text) {
    HKEY created = nullptr;
    const LSTATUS createStatus = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_SET_VALUE, nullptr, &created, nullptr);
    if (createStatus != ERROR_SUCCESS)
        throw RegistryError("Failed to create or open registry key.", createStatus);
    const UniqueRegistryKey key(created);

    // The terminator is stored too, so readers that trust it find one.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const LSTATUS setStatus =
        bytes > MAXDWORD ? ERROR_INVALID_PARAMETER
                         : RegSetValueExW(key.get(), valueName.c_str(), 0, REG_EXPAND_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(bytes));
    if (setStatus != ERROR_SUCCESS)
        throw RegistryError("Failed to write registry value.", setStatus);
}
