#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

// The main window's status bar parts: the notice at the left, and the middle one, which belongs to the job: how far
// its extraction or measuring has come, or that its progress is only estimated, then its verification summary. The
// third lies beyond the window's edge.
constexpr WPARAM kJobStatusPart = 1;

inline void ShowJobStatus(HWND bar, const std::wstring& text) {
    if (bar)
        SendMessageW(bar, SB_SETTEXTW, kJobStatusPart, reinterpret_cast<LPARAM>(text.c_str()));
}
