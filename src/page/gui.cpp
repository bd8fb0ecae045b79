#include "page/gui.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "framework/text.h"
#include "media/input.h"
#include "page/input_rules.h"
#include "page/progress_drawing.h"
#include "page/progress_list.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kDefaultToolFolderPrefix[] = L"\"C:\\Program Files\\Dolby\\Dolby Reference Player\\";
constexpr wchar_t kInputFilter[] =
    L"Audio Files (.MLP,.AC3,.EC3,.THD,.EAC3,.EB3)\0*.mlp;*.ac3;*.ec3;*.thd;*.eac3;*.eb3\0";
constexpr DWORD kPathCapacity = 1024;

// Items carry their table index, so the selection never depends on how the box sorts its texts.
void FillLayoutBox(HWND box, const LayoutTable& table, size_t count) {
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < count && i < table.size(); ++i) {
        const std::wstring text = widen_text(LayoutItemText(table[i]), 300);
        const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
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
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

} // namespace

GUI::GUI()
    : trackFillBrush(CreateSolidBrush(trackFillColor)), trackFrameBrush(CreateSolidBrush(trackFrameColor)),
      barFillBrush(CreateSolidBrush(barFillColor)), barFrameBrush(CreateSolidBrush(barFrameColor)) {
    atmosLayouts = LoadLayoutTable(atmosLayoutsJson);
    ac3Layouts = LoadLayoutTable(ac3LayoutsJson);
    truehdLayouts = LoadLayoutTable(truehdLayoutsJson);
    toolPrefix = kDefaultToolFolderPrefix;
    pluginPrefix = kDefaultToolFolderPrefix;
    toolCommand = toolPrefix + L"gst-launch-1.0.exe\"";
}

GUI::~GUI() = default;

int GUI::OnInit() {
    progressList = GetDlgItem(hwnd, IDC_PROGRESS_LIST);
    SetUpProgressList(progressList);

    const HWND bits = GetDlgItem(hwnd, IDC_BITS);
    for (const wchar_t* text : {L"16", L"24", L"32"})
        SendMessageW(bits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(bits, CB_SETCURSEL, 2, 0);

    const HWND channels = GetDlgItem(hwnd, IDC_CHANNELS);
    const LayoutOffer offer = OfferLayouts(atmosLayouts, kAllLayouts).value_or(LayoutOffer{});
    FillLayoutBox(channels, atmosLayouts, offer.count);
    SelectLayout(channels, static_cast<int>(offer.selected));
    offeredLayouts = &atmosLayouts;
    FillProgressList(progressList, atmosLayouts[offer.selected].names, false);
    return 1;
}

int GUI::SelectedLayoutIndex() const {
    const HWND box = GetDlgItem(hwnd, IDC_CHANNELS);
    const LRESULT item = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return -1;
    return static_cast<int>(SendMessageW(box, CB_GETITEMDATA, item, 0));
}

void GUI::ShowLayouts(const LayoutTable& table, int channels) {
    // A count that no entry matches offers everything with nothing selected; inspection refuses such inputs first.
    const LayoutOffer offer = OfferLayouts(table, channels).value_or(LayoutOffer{table.size(), table.size()});
    const HWND box = GetDlgItem(hwnd, IDC_CHANNELS);
    FillLayoutBox(box, table, offer.count);
    offeredLayouts = &table;
    SelectLayout(box, static_cast<int>(offer.selected));
    ShowSelectedLayoutChannels();
}

void GUI::ShowSelectedLayoutChannels() {
    const int index = SelectedLayoutIndex();
    if (!offeredLayouts || index < 0 || static_cast<size_t>(index) >= offeredLayouts->size()) {
        SendMessageW(progressList, LVM_DELETEALLITEMS, 0, 0);
        return;
    }
    FillProgressList(progressList, (*offeredLayouts)[index].names, true);
}

const LayoutTable& GUI::LayoutsOf(LayoutFamily family) const {
    switch (family) {
    case LayoutFamily::Ac3:
        return ac3Layouts;
    case LayoutFamily::TrueHd:
        return truehdLayouts;
    case LayoutFamily::Atmos:
        break;
    }
    return atmosLayouts;
}

void GUI::RejectInput(const wchar_t* text) {
    // Language 2052 gives the box's buttons their Chinese captions.
    MessageBoxExW(hwnd, text, L"ERROR!", MB_ICONERROR, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
}

void GUI::InspectInput(const std::wstring& path) {
    input file;
    if (!file.open(path))
        return;
    const stream_info& info = *file.stream(0)->info();
    inputChannelMask = static_cast<DWORD>(info.channel_mask());
    truehdPresentation = info.channels_text;

    const Classification found = ClassifyInput(info.codec_text, info.layout_text, info.channels);
    if (!found.accepted()) {
        RejectInput(found.rejection.c_str());
        return;
    }
    const LayoutTable& table = LayoutsOf(found.family);
    // A channel count that no entry of the table has cannot be decoded into any offered layout.
    if (!OfferLayouts(table, found.channels)) {
        RejectInput(kUnsupportedLayoutText);
        return;
    }
    ShowLayouts(table, found.channels);
    formatKind = found.kind;
}

void GUI::ShowFileNames(wchar_t* path) {
    SetDlgItemTextW(hwnd, IDC_INPUT_PATH, path);
    PathRemoveExtensionW(path);
    std::wstring output(path);
    output += L".wavs";
    SetDlgItemTextW(hwnd, IDC_OUTPUT_PATH, output.c_str());
}

void GUI::EnableOutputControls() {
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EnableWindow(GetDlgItem(hwnd, id), TRUE);
}

void GUI::ChooseInputByDialog(bool enableBeforeNames) {
    std::vector<wchar_t> buffer(kPathCapacity, L'\0');
    if (!ChooseFile(buffer.data(), kInputFilter, kPathCapacity))
        return;
    InspectInput(buffer.data());
    if (enableBeforeNames)
        EnableOutputControls();
    ShowFileNames(buffer.data());
    if (!enableBeforeNames)
        EnableOutputControls();
}

void GUI::TakeDroppedInput(HDROP drop) {
    SendMessageW(progressList, LVM_DELETEALLITEMS, 0, 0);
    std::vector<wchar_t> buffer(kPathCapacity, L'\0');
    DragQueryFileW(drop, 0, buffer.data(), kPathCapacity);
    DragFinish(drop);
    InspectInput(buffer.data());
    ShowFileNames(buffer.data());
    EnableOutputControls();
}

void GUI::OnCommand(HWND, int id, HWND, int code) {
    switch (id) {
    case IDC_INPUT_BROWSE:
        ChooseInputByDialog(false);
        break;
    case IDC_CHANNELS:
        // The rows always belong to the layout the job will write.
        if (code == CBN_SELCHANGE)
            ShowSelectedLayoutChannels();
        break;
    default:
        break;
    }
}

BOOL GUI::DrawProgressCell(HWND dialogWindow, LPARAM customDraw) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(customDraw);
    LRESULT answer = 0;
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
    case CDDS_ITEMPREPAINT:
        answer = CDRF_NOTIFYSUBITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        if (draw->iSubItem != 1)
            return FALSE;
        const ProgressPalette palette{trackFillBrush.get(), trackFrameBrush.get(), barFillBrush.get(),
                                      barFrameBrush.get(), progressTextColor};
        PaintProgressCell(draw->nmcd.hdc, draw->nmcd.rc, static_cast<int>(draw->nmcd.lItemlParam), draw->clrTextBk,
                          palette);
        answer = CDRF_SKIPDEFAULT;
        break;
    }
    default:
        return FALSE;
    }
    SetWindowLongPtrW(dialogWindow, DWLP_MSGRESULT, answer);
    return TRUE;
}

INT_PTR GUI::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        trackFillBrush.reset();
        trackFrameBrush.reset();
        barFillBrush.reset();
        barFrameBrush.reset();
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == NM_DBLCLK && header->hwndFrom == progressList)
            ChooseInputByDialog(true);
        if (header->idFrom == IDC_PROGRESS_LIST && header->code == NM_CUSTOMDRAW)
            return DrawProgressCell(window, lParam);
        // The dialog manager answers a handled notification from DWLP_MSGRESULT; a stale custom-draw answer
        // left there would veto list changes such as a check box being cleared.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(window, LOWORD(wParam), window, HIWORD(wParam));
        return 0;
    case WM_DROPFILES:
        TakeDroppedInput(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
