#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "verify/figures.h"

// What the page shows of the last job's verification: each row's figures as its tooltip, which rows' names are drawn
// in the warning colour, and the summary in the status bar's middle part.
class VerificationView {
public:
    // Forgets the figures (the rows are about to change or a new job starts) and empties the summary.
    void Clear(HWND list, HWND statusBar);
    // The summary goes to the status bar `bar`, with `note` after it.
    void Show(HWND list, HWND bar, const VerificationReport& report, const std::wstring& note = {});

    // LVN_GETINFOTIPW: writes the row's figures into the tip; false for a row without any.
    bool FillTip(NMLVGETINFOTIPW& tip) const;
    bool Warned(int row) const;

private:
    std::vector<std::wstring> tips; // by row, empty for a row that was not written
    std::vector<bool> warned;
};
