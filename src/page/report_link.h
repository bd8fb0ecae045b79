#pragma once

#include <windows.h>

#include <string>

// The status bar's summary part as the way to the last job's report page: while it leads there, its tooltip gives the
// whole summary and says so, and a double-click opens the page with the system's default browser.
class ReportLink {
public:
    ReportLink() = default;
    ReportLink(const ReportLink&) = delete;
    ReportLink& operator=(const ReportLink&) = delete;
    ~ReportLink();

    // Leads from the summary `statusBar` shows now to `page`.
    void Lead(HWND statusBar, const std::wstring& page);
    // Leads nowhere: the summary it was made for is gone.
    void Clear();
    // Opens the page; where the system cannot, says why in the summary part.
    void Open(HWND statusBar) const;
    const std::wstring& Page() const { return page; }

private:
    HWND tip = nullptr; // owned by the main window, which destroys it first when it goes
    HWND bar = nullptr;
    std::wstring page;
    std::wstring text; // the tool's text, which the tooltip reads where it points
};
