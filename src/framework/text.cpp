#include "framework/text.h"

#include <windows.h>

std::wstring widen_text(const std::string& text, size_t capacity) {
    std::wstring wide(capacity, L'\0');
    int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), static_cast<int>(capacity));
    if (n == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION)
        n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(),
                                static_cast<int>(capacity));
    wide.resize(n > 0 ? n - 1 : 0);
    return wide;
}
