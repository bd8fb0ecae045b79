/*
 * Drives the main window's page through the MainWindowTest fixture and reads the results back from
 * its controls. It checks the starting state, the layout box and its item data, the progress
 * list's columns, check boxes and custom-drawn bars, and the input browse dialog. User actions are
 * imitated with the window messages they would produce: CB_SETCURSEL followed by a WM_COMMAND with
 * CBN_SELCHANGE, WM_NOTIFY, redraws and clicks.
 */
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_dialog_capture.h"
#include "support/page_fixture.h"

namespace {

// The layout box's texts in box order, each a label, " - " and its channel names; entry 7,
// "7.1.4", is the starting selection.
const std::vector<std::wstring> kAtmosTexts = {
    L"2.0 - L, R",
    L"3.1 - L, R, C, LFE",
    L"5.1 - L, R, C, LFE, Ls, Rs",
    L"5.1.2 - L, R, C, LFE, Ls, Rs, Ltm, Rtm",
    L"5.1.4 - L, R, C, LFE, Ls, Rs, Ltf, Rtf, Ltr, Rtr",
    L"7.1 - L, R, C, LFE, Ls, Rs, Lrs, Rrs",
    L"7.1.2 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Ltm, Rtm",
    L"7.1.4 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Ltf, Rtf, Ltr, Rtr",
    L"7.1.6 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Ltf, Rtf, Ltm, Rtm, Ltr, Rtr",
    L"9.1 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Lw, Rw",
    L"9.1.2 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Lw, Rw, Ltm, Rtm",
    L"9.1.4 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Lw, Rw, Ltf, Rtf, Ltr, Rtr",
    L"9.1.6 - L, R, C, LFE, Ls, Rs, Lrs, Rrs, Lw, Rw, Ltf, Rtf, Ltm, Rtm, Ltr, Rtr",
};
// The twelve row names of 7.1.4, entry 7 of kAtmosTexts, in the order of that entry's text.
const std::vector<std::wstring> k714 = {L"L",   L"R",   L"C",   L"LFE", L"Ls",  L"Rs",
                                        L"Lrs", L"Rrs", L"Ltf", L"Rtf", L"Ltr", L"Rtr"};

using PageTest = MainWindowTest;

TEST_F(PageTest, StartsWithTheAtmosLayoutsAndTwelveCheckedRows) {
    EXPECT_EQ(ComboTexts(Item(IDC_CHANNELS)), kAtmosTexts);
    // Index 7 is "7.1.4", and the page's own idea of the selection must agree with the box.
    EXPECT_EQ(SendMessageW(Item(IDC_CHANNELS), CB_GETCURSEL, 0, 0), 7);
    EXPECT_EQ(Page().SelectedLayoutIndex(), 7);

    EXPECT_EQ(RowNames(Page().progressList), k714);
    for (const auto& row : Rows(Page().progressList)) {
        EXPECT_EQ(row.column1, L"0") << row.name;
        EXPECT_EQ(row.progress, 0) << row.name;
        // With list-view check boxes, state image 2 is checked and 1 is unchecked, so every row
        // starts checked.
        EXPECT_EQ(row.stateImage, 2u) << row.name;
    }

    EXPECT_EQ(ComboTexts(Item(IDC_BITS)), (std::vector<std::wstring>{L"16", L"24", L"32"}));
    EXPECT_EQ(SendMessageW(Item(IDC_BITS), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(Item(IDC_DRC), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(Item(IDC_RF64), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), L"");
    EXPECT_EQ(WindowText(Item(IDC_OUTPUT_PATH)), L"");
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {IDC_INPUT_PATH, IDC_INPUT_BROWSE, IDC_ABORT, IDC_DRP, IDC_CHANNELS, IDC_BITS})
        EXPECT_TRUE(Enabled(id)) << id;

    EXPECT_FALSE(Page().Inspected()) << "no input is inspected at the start";
    // The launcher is the quoted executable path; its prefix runs from the opening quote to the
    // folder's closing backslash, 1 + 46 = 47 characters.
    EXPECT_EQ(Page().Launcher().command, L"\"C:\\Program Files\\Dolby\\Dolby Reference Player\\gst-launch-1.0.exe\"");
    EXPECT_EQ(Page().Launcher().prefix, L"\"C:\\Program Files\\Dolby\\Dolby Reference Player\\");
    EXPECT_EQ(Page().Launcher().prefix.size(), 47u);
}

TEST_F(PageTest, ProgressColumnsFillTheList) {
    // The width is taken before the rows are added, so a vertical scroll bar that appears later is not counted.
    RECT client{};
    GetClientRect(Page().progressList, &client);
    const bool scrolls = GetWindowLongPtrW(Page().progressList, GWL_STYLE) & WS_VSCROLL;
    // The client width shrinks when a vertical scroll bar shows, so its width is added back to get
    // the width the columns were sized from.
    const int initialWidth = client.right + (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    EXPECT_EQ(SendMessageW(Page().progressList, LVM_GETCOLUMNWIDTH, 0, 0), 60);
    // The second column takes what is left of that width after 90 pixels, of which the first
    // column's 60 are part.
    EXPECT_EQ(SendMessageW(Page().progressList, LVM_GETCOLUMNWIDTH, 1, 0), initialWidth - 90);
    const LRESULT styles = SendMessageW(Page().progressList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    // All three extended style bits in 0x25 must be set; other extended styles may be on as well.
    EXPECT_EQ(styles & 0x25, 0x25);
}

// The box sorts its texts with the system's comparison; the job reads the selection as a table index.
TEST_F(PageTest, LayoutBoxOrderIsTableOrderForEveryTable) {
    const struct {
        const char* name;
        const LayoutTable* table;
        int channels;
    } cases[] = {
        {"atmos", &Page().atmosLayouts, -1},
        {"ac3", &Page().ac3Layouts, 8},
        {"truehd", &Page().truehdLayouts, 8},
    };
    for (const auto& c : cases) {
        // Each table is put into the box in turn, replacing the previous one's items.
        Page().ShowLayouts(*c.table, c.channels);
        const HWND box = Item(IDC_CHANNELS);
        const auto texts = ComboTexts(box);
        ASSERT_EQ(texts.size(), c.table->size()) << c.name;
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::wstring label(c.table->at(i).label.begin(), c.table->at(i).label.end());
            // Each text must begin with the table entry's label and " - ", so any sorting by the
            // box has not moved items away from table order.
            EXPECT_EQ(texts[i].substr(0, label.size() + 3), label + L" - ") << c.name << " item " << i;
            // The item data carries the table index, which is what the job reads back from the
            // selection.
            EXPECT_EQ(SendMessageW(box, CB_GETITEMDATA, i, 0), static_cast<LRESULT>(i)) << c.name;
        }
    }
}

TEST_F(PageTest, PickingAnotherLayoutRefillsTheRowsAllChecked) {
    const HWND list = Page().progressList;
    LVITEMW cleared{};
    cleared.stateMask = LVIS_STATEIMAGEMASK;
    cleared.state = INDEXTOSTATEIMAGEMASK(1);
    // Row 0 is unchecked first, so the refill must check it again rather than keep the old state.
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&cleared));

    SendMessageW(Item(IDC_CHANNELS), CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the test sends the notification a user's pick would
    // cause.
    SendMessageW(Page().hwnd, WM_COMMAND, MAKEWPARAM(IDC_CHANNELS, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(IDC_CHANNELS)));

    // Index 2 is "5.1", which has six channels, so six rows replace the twelve.
    EXPECT_EQ(RowNames(list), (std::vector<std::wstring>{L"L", L"R", L"C", L"LFE", L"Ls", L"Rs"}));
    for (const auto& row : Rows(list))
        EXPECT_EQ(row.stateImage, 2u) << row.name;
}

// After the bars have been painted, the dialog's message result holds a custom-draw answer; other list
// notifications must not pick it up as a veto.
TEST_F(PageTest, RowsCanBeClearedAfterTheBarsWerePainted) {
    const HWND list = Page().progressList;
    // Painting now sends NM_CUSTOMDRAW through the page, leaving a custom-draw answer in its
    // message result before the check box change below.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();

    LVITEMW cleared{};
    cleared.stateMask = LVIS_STATEIMAGEMASK;
    cleared.state = INDEXTOSTATEIMAGEMASK(1);
    // Row 3 is unchecked; if a stale answer were taken as a veto, it would stay at 2.
    SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&cleared));
    EXPECT_EQ(Rows(list)[3].stateImage, 1u);
    // Row 2 keeps its check, so only the addressed row changed.
    EXPECT_EQ(Rows(list)[2].stateImage, 2u);
}

// The page's custom-draw answer stays in DWLP_MSGRESULT; a hit test that follows must still find the client area.
TEST_F(PageTest, HitTestAfterCustomDrawGetsTheDefaultAnswer) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = Page().progressList;
    draw.nmcd.hdr.idFrom = IDC_PROGRESS_LIST;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    // The page answers the prepaint stage with CDRF_NOTIFYSUBITEMDRAW, so each cell is then
    // offered for custom drawing.
    ASSERT_EQ(SendMessageW(Page().hwnd, WM_NOTIFY, IDC_PROGRESS_LIST, reinterpret_cast<LPARAM>(&draw)),
              CDRF_NOTIFYSUBITEMDRAW);

    RECT rect{};
    GetWindowRect(Page().hwnd, &rect);
    // A point just inside the window's lower-left corner must be reported as client area, not as
    // the earlier custom-draw value.
    EXPECT_EQ(SendMessageW(Page().hwnd, WM_NCHITTEST, 0, MAKELPARAM(rect.left + 5, rect.bottom - 5)), HTCLIENT);
}

TEST_F(PageTest, RowProgressIsTheItemData) {
    // Sets row 4 to 57; row 3 next to it must stay at 0.
    SetRowProgress(Page().progressList, 57, 4);
    EXPECT_EQ(Rows(Page().progressList)[4].progress, 57);
    EXPECT_EQ(Rows(Page().progressList)[3].progress, 0);
}

TEST_F(PageTest, CancelledInputDialogChangesNothing) {
    FileDialogCapture dialogs;
    Click(IDC_INPUT_BROWSE);
    // Exactly one dialog opens, with this title.
    ASSERT_EQ(dialogs.titles(), std::vector<std::wstring>{L"打开文件"});
    // The bare streams come first; containers and anything else can still be browsed to.
    EXPECT_EQ(dialogs.types().at(0),
              (std::vector<std::wstring>{L"Audio Files (.MLP,.AC3,.EC3,.THD,.EAC3,.EB3)",
                                         L"Containers (.MKA,.MKV,.MP4,.M2TS,.TS)", L"All Files (*.*)"}));
    // Cancelling leaves the path empty, OK disabled and the 7.1.4 rows in place.
    EXPECT_EQ(WindowText(Item(IDC_INPUT_PATH)), L"");
    EXPECT_FALSE(Enabled(IDC_OK));
    EXPECT_EQ(RowNames(Page().progressList), k714);
}

} // namespace
