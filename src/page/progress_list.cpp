/*
 * Keeps a two-column list view of channel rows whose progress lives in each item's data.
 * SetUpProgressList runs once to fix the row height and columns. FillProgressList adds a checked
 * row per name through InsertListRow, and SetProgressOfRows writes percentages through
 * SetRowProgress, then repaints those rows. IsRowIncluded reads the check box, so that setting
 * every row passes over cleared ones.
 */
#include "page/progress_list.h"

#include <commctrl.h>

#include "framework/text.h"

void SetUpProgressList(HWND list) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_INFOTIP);
    // Rows as tall as the bars need: a blank small-image list sets the row height (the list view owns it).
    const HDC screen = GetDC(list);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    // The row height is 16 px at 96 DPI, scaled, so 144 DPI gives 24 px rows.
    const int rowHeight = MulDiv(16, dpi, 96);
    ReleaseDC(list, screen);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(ImageList_Create(1, rowHeight, ILC_COLOR32, 0, 0)));

    RECT client{};
    GetClientRect(list, &client);

    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    // Widths are given for 96 DPI and scaled, or "LFE" no longer fits its column on a high-DPI screen.
    column.cx = MulDiv(60, dpi, 96);
    column.pszText = const_cast<wchar_t*>(L"CH");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // The progress column takes the client width less 90 scaled pixels; a 400 px client at 96 DPI
    // gives it 310.
    column.cx = client.right - MulDiv(90, dpi, 96);
    column.pszText = const_cast<wchar_t*>(L"Progress");
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
}

void InsertListRow(HWND list, std::vector<CellText> entries, int rowIndex) {
    if (entries.empty())
        return;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = rowIndex;
    // The first entry always becomes column 0, whatever its `column` says; later entries reuse the
    // same item to fill their sub-items.
    item.pszText = const_cast<wchar_t*>(entries[0].text);
    item.cchTextMax = 256;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (size_t i = 1; i < entries.size(); ++i) {
        item.iSubItem = entries[i].column;
        item.pszText = const_cast<wchar_t*>(entries[i].text);
        SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

LRESULT SetRowProgress(HWND list, int value, int rowIndex) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = rowIndex;
    item.lParam = value;
    return SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void FillProgressList(HWND list, const std::vector<std::string>& names, bool refill) {
    if (refill)
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int row = 0;
    for (const auto& name : names) {
        const std::wstring wide = widen_text(name, 300);
        InsertListRow(list, {{0, wide.c_str()}, {1, L"0"}}, row++);
    }
    LVITEMW state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    // State image 2 is the checked box; index -1 applies it to every row at once, after all of
    // them are inserted.
    state.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
}

bool IsRowIncluded(HWND list, int rowIndex) {
    const auto state = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, rowIndex, LVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15. Only 1, the cleared box, excludes a row, so a
    // row with no state image counts.
    return (state & LVIS_STATEIMAGEMASK) >> 12 != 1;
}

void SetProgressOfRows(HWND list, int rowIndex, int value) {
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const int first = rowIndex < 0 ? 0 : rowIndex;
    const int last = rowIndex < 0 ? count - 1 : rowIndex;
    for (int row = first; row <= last && row < count; ++row) {
        // A single named row is set even when its box is cleared; with -1, cleared rows keep their
        // value.
        if (rowIndex >= 0 || IsRowIncluded(list, row))
            SetRowProgress(list, value, row);
    }
    // Item data is not drawn by the list itself, so it does not repaint when only that changes.
    if (first <= last)
        SendMessageW(list, LVM_REDRAWITEMS, first, last);
}
