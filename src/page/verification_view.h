#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "page/report_link.h"
#include "verify/figures.h"

// What the page shows of the last job's verification: each row's figures as its tooltip, which rows' names are drawn
// in the warning colour, and the summary in the status bar's middle part, which leads to the job's report page.
class VerificationView {
public:
    // Forgets the figures (the rows are about to change or a new job starts) and empties the summary.
    void Clear(HWND list, HWND statusBar);
    // The summary goes to the status bar `bar`, with `note` after it.
    void Show(HWND list, HWND bar, const VerificationReport& report, const std::wstring& note = {});

    // LVN_GETINFOTIPW: writes the row's figures into the tip; false for a row without any.
    bool FillTip(NMLVGETINFOTIPW& tip) const;
    bool Warned(int row) const;

    // The summary the status bar `bar` shows now leads to `page`, until the figures are forgotten.
    void LeadToPage(HWND bar, const std::wstring& page) { link.Lead(bar, page); }
    // A double-click on the summary.
    void OpenPage(HWND bar) const { link.Open(bar); }

private:
    std::vector<std::wstring> tips; // by row, empty for a row that was not written
    std::vector<bool> warned;
    ReportLink link;
};
