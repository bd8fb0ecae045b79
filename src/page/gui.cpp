#include "page/gui.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "framework/message_wait.h"
#include "framework/paths.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "inspection/input_choice.h"
#include "job/launcher.h"
#include "job/launcher_location.h"
#include "job/output_bits.h"
#include "job/output_names.h"
#include "media/ffmpeg_libraries.h"
#include "page/layout_box.h"
#include "page/progress_drawing.h"
#include "page/progress_list.h"
#include "page/status_bar.h"
#include "resources/resource.h"
#include "settings/registry.h"

namespace {

// The bare streams first, as the launcher reads them; containers have their audio taken out before it runs.
constexpr wchar_t kInputFilter[] =
    L"Audio Files (.MLP,.AC3,.EC3,.THD,.EAC3,.EB3)\0*.mlp;*.ac3;*.ec3;*.thd;*.eac3;*.eb3\0"
    L"Containers (.MKA,.MKV,.MP4,.M2TS,.TS)\0*.mka;*.mkv;*.mp4;*.m2ts;*.ts\0"
    L"All Files (*.*)\0*.*\0";
constexpr wchar_t kLauncherFilter[] = L"gst-launch-1.0.exe\0gst-launch-1.0.exe\0";
constexpr wchar_t kOutputFilter[] = L"Audio Files (.WAVS)\0*.wavs\0";
constexpr wchar_t kSameNameText[] = L"输入输出文件名相同！";
// Room for the longest path Windows takes, and its terminator.
constexpr DWORD kPathCapacity = kavrel::kLongestPath + 1;

// Marks an inspection in progress for as long as it lives.
class InspectionGuard {
public:
    explicit InspectionGuard(bool& running) : flag(running) { flag = true; }
    ~InspectionGuard() { flag = false; }
    InspectionGuard(const InspectionGuard&) = delete;
    InspectionGuard& operator=(const InspectionGuard&) = delete;

private:
    bool& flag;
};

// A path as typed or pasted: blanks around it and Explorer's "Copy as path" quotes are not part of it.
std::wstring TypedPath(std::wstring text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(L" \t") - first + 1);
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    return text;
}

} // namespace

GUI::GUI()
    : trackFillBrush(CreateSolidBrush(trackFillColor)), trackFrameBrush(CreateSolidBrush(trackFrameColor)),
      barFillBrush(CreateSolidBrush(barFillColor)), barFrameBrush(CreateSolidBrush(barFrameColor)) {
    atmosLayouts = LoadLayoutTable(atmosLayoutsJson);
    ac3Layouts = LoadLayoutTable(ac3LayoutsJson);
    truehdLayouts = LoadLayoutTable(truehdLayoutsJson);
    launcher = LauncherIn(kDefaultLauncherFolder);
}

GUI::~GUI() {
    // The worker calls into this object until it returns; its sends to the destroyed windows fail at once.
    if (!Running())
        return;
    if (job)
        job->Stop();
    kavrel::WaitPumpingMessages(Thread());
}

int GUI::OnInit() {
    progressList = GetDlgItem(hwnd, IDC_PROGRESS_LIST);
    SetUpProgressList(progressList);

    // Each item carries its bits, so the box's order and sorting never decide what is written.
    const HWND bitsBox = GetDlgItem(hwnd, IDC_BITS);
    for (const int bits : kBitsChoices) {
        const std::wstring text = std::to_wstring(bits);
        const LRESULT item = SendMessageW(bitsBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(bitsBox, CB_SETITEMDATA, static_cast<WPARAM>(item), bits);
        if (bits == kDefaultBits)
            SendMessageW(bitsBox, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }

    const HWND channels = GetDlgItem(hwnd, IDC_CHANNELS);
    const LayoutOffer offer = OfferLayouts(atmosLayouts, kAllLayouts).value_or(LayoutOffer{});
    FillLayoutBox(channels, atmosLayouts, offer.count);
    SelectLayout(channels, static_cast<int>(offer.selected));
    offeredLayouts = &atmosLayouts;
    FillProgressList(progressList, atmosLayouts[offer.selected].names, false);
    return 1;
}

int GUI::SelectedLayoutIndex() const {
    return SelectedLayout(GetDlgItem(hwnd, IDC_CHANNELS));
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
    // The rows about to be shown are no job's: figures and progress of a job go nowhere from now on.
    rowsOwner = RowsOwner::None;
    verificationView.Clear(progressList, StatusBar());
    const int index = SelectedLayoutIndex();
    if (!offeredLayouts || index < 0 || static_cast<size_t>(index) >= offeredLayouts->size()) {
        SendMessageW(progressList, LVM_DELETEALLITEMS, 0, 0);
        return;
    }
    FillProgressList(progressList, (*offeredLayouts)[index].names, true);
}

LayoutTableSet GUI::Layouts() const {
    return {atmosLayouts, ac3Layouts, truehdLayouts};
}

void GUI::RejectInput(const wchar_t* text) {
    MessageBoxExW(hwnd, text, L"ERROR!", MB_ICONERROR, kBoxLanguage);
}

void GUI::ShowMediaError(const MediaError& failure) {
    // The box's text stays as it always was; the system's reason goes where the status bar has room.
    if (!failure.reason.empty())
        ShowJobStatus(StatusBar(), failure.reason);
    if (failure.beep)
        MessageBeep(MB_ICONERROR);
    MessageBoxW(nullptr, failure.text.c_str(), L"ERROR", MB_ICONERROR);
}

void GUI::ShowFileDialogFailure(const kavrel::ChosenFile& chosen) {
    RejectInput(kavrel::FileDialogFailureText(chosen).c_str());
}

void GUI::InspectInput(const std::wstring& path) {
    // Another input ends the measuring of the last job's files: its figures would belong to rows no longer shown.
    Move(PageEvent::InputChosen);
    // The media failures' boxes have no owner, so the page still takes clicks while one is up.
    const InspectionGuard guard(inspecting);
    inspected.reset();
    const LayoutTableSet tables = Layouts();
    InputChoice choice = ChooseForInput(path, tables);
    inspected = Inspection{path, std::move(choice)};
    const InputChoice& found = inspected->choice;
    if (!found.opened) {
        ShowMediaError(found.failure);
        return;
    }
    if (!found.decision.accepted()) {
        RejectInput(found.decision.rejection.c_str());
        return;
    }
    ShowLayouts(tables.Of(found.decision.family), found.decision.channels);
}

bool GUI::InspectTypedInput() {
    if (inspecting)
        return true;
    const std::wstring typed = TypedPath(ControlText(IDC_INPUT_PATH));
    if (inspected && inspected->path == typed)
        return false;
    // An emptied box leaves no input to decode; OK then says to choose one.
    if (typed.empty()) {
        inspected.reset();
        return false;
    }
    const std::wstring path = kavrel::FullPathName(typed);
    InspectInput(path);
    ShowFileNames(path);
    OfferOutputControls();
    return true;
}

void GUI::OnEnter() {
    if (GetFocus() == GetDlgItem(hwnd, IDC_INPUT_PATH))
        InspectTypedInput();
}

void GUI::OnInputFocusLost() {
    const HWND focus = GetFocus();
    // Focus gone to another program (to copy a path, say) or to Browse, which chooses the input anyway.
    if (!focus || focus == GetDlgItem(hwnd, IDC_INPUT_BROWSE))
        return;
    InspectTypedInput();
}

void GUI::ShowFileNames(const std::wstring& path) {
    SetDlgItemTextW(hwnd, IDC_INPUT_PATH, path.c_str());
    SetDlgItemTextW(hwnd, IDC_OUTPUT_PATH, DefaultOutputPath(path).c_str());
}

void GUI::OfferOutputControls() {
    outputOffered = true;
    ApplyControls();
}

std::wstring GUI::ControlText(int id) const {
    const HWND control = GetDlgItem(hwnd, id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void GUI::ChooseInputByDialog(bool enableBeforeNames) {
    PreloadFFmpegLibraries();
    const kavrel::ChosenFile chosen = ChooseFile(kInputFilter);
    if (chosen.error) {
        ShowFileDialogFailure(chosen);
        return;
    }
    if (chosen.path.empty())
        return;
    InspectInput(chosen.path);
    if (enableBeforeNames)
        OfferOutputControls();
    ShowFileNames(chosen.path);
    if (!enableBeforeNames)
        OfferOutputControls();
}

void GUI::TakeDroppedInput(HDROP drop) {
    rowsOwner = RowsOwner::None;
    SendMessageW(progressList, LVM_DELETEALLITEMS, 0, 0);
    // Asked for its length first: a dropped path may be as long as Windows allows.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
    DragFinish(drop);
    InspectInput(path);
    ShowFileNames(path);
    OfferOutputControls();
}

void GUI::OnCommand(HWND, int id, HWND, int code) {
    switch (id) {
    case IDC_INPUT_BROWSE:
        ChooseInputByDialog(false);
        break;
    case IDC_DRP:
        LocateLauncherByDialog();
        break;
    case IDC_ABORT:
        TerminateLauncherProcesses();
        break;
    case IDC_OUTPUT_BROWSE:
        ChooseOutputName();
        break;
    case IDC_OK:
        OnOk();
        break;
    case IDC_INPUT_PATH:
        // Inspected once the focus has settled, not while it moves: a box shown now would fight the move.
        if (code == EN_KILLFOCUS)
            PostMessageW(hwnd, WM_INSPECT_TYPED, 0, 0);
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
        if (draw->iSubItem == 0) {
            if (!verificationView.Warned(static_cast<int>(draw->nmcd.dwItemSpec)))
                return FALSE;
            draw->clrText = warningTextColor;
            answer = CDRF_NEWFONT;
            break;
        }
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
        if (header->idFrom == IDC_PROGRESS_LIST && header->code == LVN_GETINFOTIPW)
            verificationView.FillTip(*reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
        // The double-click's dialog pumps messages whose answers (custom draw) land in DWLP_MSGRESULT; one left
        // there would veto list changes such as a check box being cleared.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_COMMAND:
        OnCommand(window, LOWORD(wParam), window, HIWORD(wParam));
        return 0;
    case WM_DROPFILES:
        TakeDroppedInput(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_JOB_FINISHED:
        OnJobFinished(window);
        return TRUE;
    case WM_JOB_PROGRESS:
        OnJobProgress(static_cast<int>(wParam), lParam != 0);
        return TRUE;
    case WM_JOB_PHASE:
        OnJobPhase(static_cast<JobPhase>(wParam));
        return TRUE;
    case WM_JOB_EXTRACTING:
        ShowJobStatus(StatusBar(), L"Extracting the audio stream: " + std::to_wstring(lParam) + L" %");
        return TRUE;
    case WM_JOB_MEASURING:
        OnJobMeasuring(static_cast<int>(lParam));
        return TRUE;
    case WM_JOB_ENDED:
        OnJobEnded();
        return TRUE;
    case WM_INSPECT_TYPED:
        OnInputFocusLost();
        return TRUE;
    default:
        return WinDialog::HandleMessage(window, message, wParam, lParam);
    }
}

void GUI::LocateLauncherByDialog() {
    PreloadFFmpegLibraries();
    const kavrel::ChosenFile chosen = ChooseFile(kLauncherFilter);
    if (chosen.error) {
        ShowFileDialogFailure(chosen);
        return;
    }
    const std::wstring& path = chosen.path;
    if (path.empty())
        return;
    if (!IsLauncherFile(path)) {
        MessageBoxExW(nullptr, kNotLauncherFileText, L"错误！", MB_ICONERROR, kBoxLanguage);
        return;
    }
    const std::wstring folder = LauncherFolderOf(path);
    try {
        WriteRegistryString(kSettingsKey, kLauncherFolderValue, folder);
    } catch (const RegistryError& error) {
        const std::wstring text = widen_text(error.what(), 300) + L" " + kavrel::SystemErrorText(error.status);
        MessageBoxW(hwnd, text.c_str(), L"ERROR", MB_ICONERROR);
        return;
    }
}

void GUI::ChooseOutputName() {
    std::vector<wchar_t> buffer(kPathCapacity, L'\0');
    std::wstring output = ControlText(IDC_OUTPUT_PATH);
    // A bare name is taken in the input's folder, where the output goes by default.
    if (kavrel::FolderOf(output).empty() && inspected)
        output = kavrel::FolderOf(inspected->path) + output;
    RemoveExtension(output).copy(buffer.data(), kPathCapacity - 1);
    // The dialog opens where the output goes: a folder in the file name wins over the one a dialog used last, which
    // Windows would otherwise take for an initial folder it has seen before.
    const std::wstring folder = kavrel::FolderOf(buffer.data());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    // Owned by the page, so no job can start behind the dialog.
    dialog.hwndOwner = hwnd;
    dialog.lpstrFilter = kOutputFilter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kPathCapacity;
    dialog.lpstrDefExt = kOutputExtension + 1;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags =
        OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING;
    PreloadFFmpegLibraries();
    {
        const kavrel::CurrentFolderKeeper keeper;
        if (!GetSaveFileNameW(&dialog)) {
            if (const kavrel::ChosenFile failed = kavrel::FileDialogOutcome(buffer.data()); failed.error)
                ShowFileDialogFailure(failed);
            return;
        }
    }
    if (ControlText(IDC_INPUT_PATH) == buffer.data()) {
        MessageBoxExW(hwnd, kSameNameText, L"错误！", MB_ICONERROR, kBoxLanguage);
        return;
    }
    SetDlgItemTextW(hwnd, IDC_OUTPUT_PATH, buffer.data());
}

HWND GUI::StatusBar() const {
    return GetDlgItem(GetParent(hwnd), IDC_STATUS_BAR);
}
