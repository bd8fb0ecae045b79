/*
 * Holds per-row tooltips and warning flags for the list and puts the verification summary in the
 * status bar: Show rebuilds them from a report, and Clear drops them together with the report
 * link.
 */
#include "page/verification_view.h"

#include "framework/text.h"
#include "page/status_bar.h"

void VerificationView::Clear(HWND list, HWND statusBar) {
    // Only a list that had figures can show warning colours that must now go, so only then is it
    // repainted.
    const bool hadFigures = !tips.empty();
    link.Clear();
    tips.clear();
    warned.clear();
    ShowJobStatus(statusBar, L"");
    if (hadFigures && list)
        InvalidateRect(list, nullptr, TRUE);
}

void VerificationView::Show(HWND list, HWND statusBar, const VerificationReport& report, const std::wstring& note) {
    tips.clear();
    warned.clear();
    for (const auto& channel : report.channels) {
        if (channel.index >= tips.size()) {
            // Rows follow channel indices: a report of channels 0 and 3 sizes both vectors to 4,
            // leaving rows 1 and 2 without a tip or a warning.
            tips.resize(channel.index + 1);
            warned.resize(channel.index + 1);
        }
        // Channel names and figures are ASCII.
        tips[channel.index] = NarrowToWide(ChannelTip(channel, report.inputDurationSeconds));
        warned[channel.index] = channel.Warned();
    }
    ShowJobStatus(statusBar, NarrowToWide(VerificationSummary(report)) + (note.empty() ? L"" : L"; " + note));
    if (list)
        InvalidateRect(list, nullptr, TRUE);
}

bool VerificationView::FillTip(NMLVGETINFOTIPW& tip) const {
    if (tip.iItem < 0 || static_cast<size_t>(tip.iItem) >= tips.size() || tips[tip.iItem].empty() || !tip.pszText ||
        tip.cchTextMax <= 0)
        return false;
    const std::wstring& text = tips[tip.iItem];
    // Copies at most cchTextMax - 1 units so the terminator fits; a longer tip is cut.
    const size_t copied = text.copy(tip.pszText, static_cast<size_t>(tip.cchTextMax) - 1);
    tip.pszText[copied] = L'\0';
    return true;
}

bool VerificationView::Warned(int row) const {
    return row >= 0 && static_cast<size_t>(row) < warned.size() && warned[row];
}
