#pragma once

#include <windows.h>

#include <string>

// While it lives, the key `subKey` under HKEY_CURRENT_USER is a link to a key that does not exist: it cannot be opened
// nor made, under Wine as under Windows.
class DanglingKeyLink {
public:
    explicit DanglingKeyLink(const std::wstring& subKey) : name(subKey) {
        // Its parent is made first, as a plain key: one made on the way to a volatile link would be volatile too,
        // and could hold no plain keys afterwards.
        HKEY parent = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, name.substr(0, name.rfind(L'\\')).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &parent, nullptr) == ERROR_SUCCESS)
            RegCloseKey(parent);
        HKEY link = nullptr;
        DWORD disposition = 0;
        // An existing key would only be opened, and stay a plain key.
        made =
            RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, &disposition) == ERROR_SUCCESS &&
            disposition == REG_CREATED_NEW_KEY;
        const std::wstring target = L"\\Registry\\Nowhere\\Ombrivox";
        made = made &&
               RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                              static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (link)
            RegCloseKey(link);
    }
    ~DanglingKeyLink() {
        // Deleted as itself: every other way to it follows the link.
        HKEY link = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, name.c_str(), REG_OPTION_OPEN_LINK, DELETE, &link) != ERROR_SUCCESS)
            return;
        using DeleteKey = LONG(WINAPI*)(HANDLE);
        if (const auto deleteKey = reinterpret_cast<DeleteKey>(
                reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtDeleteKey"))))
            deleteKey(link);
        RegCloseKey(link);
    }
    DanglingKeyLink(const DanglingKeyLink&) = delete;
    DanglingKeyLink& operator=(const DanglingKeyLink&) = delete;

    bool made = false;

private:
    std::wstring name;
};
