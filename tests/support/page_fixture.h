#pragma once

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "framework/com_apartment.h"
#include "page/gui.h"
#include "page/progress_list.h"
#include "resources/resource.h"
#include "support/window_text.h"

// How many WM_QUIT messages PumpMessages has taken: the main window asks the program to end with one.
inline int& QuitsSeen() {
    static int count = 0;
    return count;
}

// Dispatches everything queued for this thread, as the program's message loop would.
inline void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            ++QuitsSeen();
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

inline std::vector<std::wstring> ComboTexts(HWND box) {
    std::vector<std::wstring> texts;
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(box, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<size_t>(SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        texts.push_back(text);
    }
    return texts;
}

struct ListRow {
    std::wstring name;
    std::wstring column1;
    LPARAM progress;
    UINT stateImage;
};

inline std::vector<ListRow> Rows(HWND list) {
    std::vector<ListRow> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t name[64] = {};
        wchar_t second[64] = {};
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.pszText = name;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = second;
        sub.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
        rows.push_back({name, second, item.lParam, (item.state & LVIS_STATEIMAGEMASK) >> 12});
    }
    return rows;
}

inline std::vector<std::wstring> RowNames(HWND list) {
    std::vector<std::wstring> names;
    for (const auto& row : Rows(list))
        names.push_back(row.name);
    return names;
}

// The text of one part of the main window's status bar.
inline std::wstring StatusText(HWND main, int part) {
    const HWND bar = GetDlgItem(main, IDC_STATUS_BAR);
    std::wstring text(static_cast<size_t>(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0))) + 1, L'\0');
    SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    return text;
}

// The real main window with its page, created modelessly so a test can drive it with messages.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        moduleInstance = GetModuleHandleW(nullptr);
        main = CreateDialogParamW(moduleInstance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(mainPage, nullptr);
        ShowWindow(main, SW_SHOW);
        PumpMessages();
    }
    void TearDown() override {
        DestroyWindow(main);
        PumpMessages();
    }

    GUI& Page() { return *mainPage; }
    HWND Item(int id) { return GetDlgItem(mainPage->hwnd, id); }
    bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
    void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }

    // The window's thread has its apartment from before the window until after it, as in the program.
    const kavrel::ComApartment apartment;
    HWND main = nullptr;
};
