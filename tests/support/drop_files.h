#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

// What Explorer hands a window when one file is dropped on it; the receiver frees it with DragFinish.
inline HDROP MakeDrop(const std::wstring& file) {
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    file.copy(reinterpret_cast<wchar_t*>(drop + 1), file.size());
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}
