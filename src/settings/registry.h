#pragma once

#include <string>

// The one setting: the launcher's folder, under HKEY_CURRENT_USER.
constexpr wchar_t kSettingsKey[] = L"Software\\Kavrel BBS";
constexpr wchar_t kLauncherFolderValue[] = L"drp";

// The value's text, environment references left as they are; empty when the key or value is missing or unreadable.
std::wstring ReadRegistryString(const std::wstring& subKey, const std::wstring& valueName);

// Stores `text` as REG_EXPAND_SZ, creating the key. Throws std::runtime_error with "Failed to create or open registry
// key." or "Failed to write registry value.".
void WriteRegistryString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text);
