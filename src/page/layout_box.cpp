/*
 * Fills and reads the Channels combo box; each item stores its table index as item data, so
 * selecting and reading go by index however the box orders its texts.
 */
#include "page/layout_box.h"

#include <string>

#include "framework/text.h"
#include "inspection/input_rules.h"

// The box is emptied first, and a count past the table's size stops at the table's end.
void FillLayoutBox(HWND box, const LayoutTable& table, size_t count) {
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < count && i < table.size(); ++i) {
        const std::wstring text = widen_text(LayoutItemText(table[i]), 300);
        const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The position CB_ADDSTRING returns may differ from i in a sorted box.
        SendMessageW(box, CB_SETITEMDATA, at, static_cast<LPARAM>(i));
    }
}

void SelectLayout(HWND box, int tableIndex) {
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT item = 0; item < count; ++item) {
        if (SendMessageW(box, CB_GETITEMDATA, item, 0) == tableIndex) {
            SendMessageW(box, CB_SETCURSEL, item, 0);
            return;
        }
    }
    // No item holds tableIndex, so the selection is cleared.
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int SelectedLayout(HWND box) {
    const LRESULT item = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return -1;
    return static_cast<int>(SendMessageW(box, CB_GETITEMDATA, item, 0));
}
