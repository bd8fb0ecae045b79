#include "page/report_link.h"

#include <commctrl.h>
#include <shellapi.h>

#include "framework/path_parts.h"
#include "framework/system_error.h"
#include "page/status_bar.h"

namespace {

// Wide enough for a summary and its note on a few lines.
constexpr int kTipWidth = 480;

std::wstring PartText(HWND statusBar, WPARAM part) {
    const LRESULT length = LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

TTTOOLINFOW ToolOf(HWND statusBar) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = statusBar;
    tool.uId = kJobStatusPart;
    return tool;
}

} // namespace

ReportLink::~ReportLink() {
    if (tip && IsWindow(tip))
        DestroyWindow(tip);
}

void ReportLink::Lead(HWND statusBar, const std::wstring& pagePath) {
    Clear();
    if (!statusBar || pagePath.empty())
        return;
    // The status bar's own tips show only for cut text, so the part gets a tooltip of its own.
    if (!tip || !IsWindow(tip)) {
        tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                              0, GetParent(statusBar), nullptr, nullptr, nullptr);
        if (!tip)
            return;
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
    }
    bar = statusBar;
    page = pagePath;
    const std::wstring summary = PartText(statusBar, kJobStatusPart);
    text = (summary.empty() ? L"" : summary + L"\n") + L"Double-click to open the report page, " +
           kavrel::NameOf(page) + L", in your browser.";
    TTTOOLINFOW tool = ToolOf(statusBar);
    tool.uFlags = TTF_SUBCLASS;
    tool.lpszText = text.data();
    SendMessageW(statusBar, SB_GETRECT, kJobStatusPart, reinterpret_cast<LPARAM>(&tool.rect));
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ReportLink::Clear() {
    if (tip && IsWindow(tip) && bar) {
        TTTOOLINFOW tool = ToolOf(bar);
        SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    bar = nullptr;
    page.clear();
    text.clear();
}

void ReportLink::Open(HWND statusBar) const {
    if (page.empty())
        return;
    // The browser's handler may be a COM server: the window's thread has its apartment for its whole life.
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOASYNC;
    open.hwnd = GetParent(statusBar);
    open.lpFile = page.c_str();
    open.nShow = SW_SHOWNORMAL;
    const bool opened = ShellExecuteExW(&open);
    const DWORD error = opened ? ERROR_SUCCESS : GetLastError();
    // The user who closed the shell's own choice of program has been told enough.
    if (opened || error == ERROR_CANCELLED)
        return;
    ShowJobStatus(statusBar, L"Cannot open the report page " + kavrel::NameOf(page) + L": " +
                                 kavrel::SystemErrorText(error, page));
}
