#pragma once

#include <stdexcept>
#include <string>

// The one setting: the launcher's folder, under HKEY_CURRENT_USER.
constexpr wchar_t kSettingsKey[] = L"Software\\Kavrel BBS";
constexpr wchar_t kLauncherFolderValue[] = L"drp";

// A registry call that failed, with the status it returned.
class RegistryError : public std::runtime_error {
public:
    RegistryError(const char* what, long failure) : std::runtime_error(what), status(failure) {}
    long status;
};

// The value's text, environment references left as they are; empty when the key or value is missing or unreadable.
std::wstring ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName);

// The same, with why it could not be read in `failure`: ERROR_SUCCESS when it was, and when the key or value does not
// exist (as before the setting is first saved); ERROR_UNSUPPORTED_TYPE for a value that holds no string.
std::wstring ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName, long& failure);

// Stores `text` as REG_EXPAND_SZ, creating the key. Throws RegistryError with "Failed to create or open registry key."
// or "Failed to write registry value.".
void WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);
