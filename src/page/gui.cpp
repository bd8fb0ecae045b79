#include "page/gui.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <commdlg.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "framework/message_wait.h"
#include "framework/text.h"
#include "job/input_choice.h"
#include "job/input_rules.h"
#include "job/job_checks.h"
#include "job/job_sequence.h"
#include "job/launcher.h"
#include "job/launcher_location.h"
#include "job/progress.h"
#include "page/progress_drawing.h"
#include "page/progress_list.h"
#include "resources/resource.h"
#include "settings/registry.h"
#include "settings/registry_text.h"

namespace {

constexpr wchar_t kInputFilter[] =
    L"Audio Files (.MLP,.AC3,.EC3,.THD,.EAC3,.EB3)\0*.mlp;*.ac3;*.ec3;*.thd;*.eac3;*.eb3\0";
constexpr wchar_t kLauncherFilter[] = L"gst-launch-1.0.exe\0gst-launch-1.0.exe\0";
constexpr wchar_t kOutputFilter[] = L"Audio Files (.WAVS)\0*.wavs\0";
constexpr wchar_t kSameNameText[] = L"输入输出文件名相同！";
constexpr wchar_t kCloseDuringJobText[] = L"A decode is still running. Stop it and close Ombrivox?";
constexpr DWORD kPathCapacity = 1024;
// The middle part, which the verification summary takes only after the job; the third part lies beyond the edge.
constexpr WPARAM kExtractionPart = 1;
// Language 2052 gives a box's buttons their Chinese captions.
constexpr WORD kBoxLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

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
    toolPrefix = LauncherPrefix(kDefaultLauncherFolder);
    pluginPrefix = toolPrefix;
    toolCommand = LauncherCommand(toolPrefix);
}

GUI::~GUI() {
    // The worker calls into this object until it returns; its sends to the destroyed windows fail at once.
    if (!Running())
        return;
    if (job)
        job->Abort();
    kavrel::WaitPumpingMessages(Thread());
}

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
    verificationView.Clear(progressList, StatusBar());
    const int index = SelectedLayoutIndex();
    if (!offeredLayouts || index < 0 || static_cast<size_t>(index) >= offeredLayouts->size()) {
        SendMessageW(progressList, LVM_DELETEALLITEMS, 0, 0);
        return;
    }
    FillProgressList(progressList, (*offeredLayouts)[index].names, true);
}

LayoutTableSet GUI::Layouts() const { return {atmosLayouts, ac3Layouts, truehdLayouts}; }

void GUI::RejectInput(const wchar_t* text) { MessageBoxExW(hwnd, text, L"ERROR!", MB_ICONERROR, kBoxLanguage); }

void GUI::InspectInput(const std::wstring& path) {
    inputAccepted = false;
    const LayoutTableSet tables = Layouts();
    const InputChoice choice = ChooseForInput(path, tables);
    if (!choice.opened)
        return;
    inputChannelMask = choice.inputChannelMask;
    inputTiming = choice.timing;
    truehdPresentation = choice.truehdPresentation;
    inputFormat = choice.inputFormat;
    if (!choice.decision.accepted()) {
        RejectInput(choice.decision.rejection.c_str());
        return;
    }
    ShowLayouts(tables.Of(choice.decision.family), choice.decision.channels);
    formatKind = choice.decision.kind;
    inputAccepted = true;
}

void GUI::ShowFileNames(wchar_t* path) {
    SetDlgItemTextW(hwnd, IDC_INPUT_PATH, path);
    PathRemoveExtensionW(path);
    std::wstring output(path);
    output += L".wavs";
    SetDlgItemTextW(hwnd, IDC_OUTPUT_PATH, output.c_str());
}

void GUI::EnableOutputControls(BOOL enable) {
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EnableWindow(GetDlgItem(hwnd, id), enable);
}

std::wstring GUI::ControlText(int id) const {
    const HWND control = GetDlgItem(hwnd, id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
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
        StartJob();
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
    case WM_JOB_FINISHED:
        OnJobFinished(window);
        return TRUE;
    case WM_JOB_PROGRESS:
        SetProgressOfRows(progressList, static_cast<int>(lParam), static_cast<int>(wParam));
        return TRUE;
    case WM_JOB_OUTPUT_ENDED:
        EnableOutputControls();
        return TRUE;
    case WM_JOB_VERIFIED:
        OnJobVerified(*reinterpret_cast<const JobVerification*>(lParam));
        return TRUE;
    case WM_JOB_EXTRACTING:
        ShowExtraction(static_cast<int>(lParam));
        return TRUE;
    default:
        return WinDialog::HandleMessage(window, message, wParam, lParam);
    }
}

void GUI::LocateLauncherByDialog() {
    std::vector<wchar_t> buffer(kPathCapacity, L'\0');
    if (!ChooseFile(buffer.data(), kLauncherFilter, MAX_PATH))
        return;
    const std::wstring path = buffer.data();
    if (!IsLauncherFile(path)) {
        MessageBoxExW(nullptr, kNotLauncherFileText, L"错误！", MB_ICONERROR, kBoxLanguage);
        return;
    }
    const std::wstring folder = LauncherFolderOf(path);
    try {
        WriteRegistryString(kSettingsKey, kLauncherFolderValue, folder);
    } catch (const std::runtime_error& error) {
        MessageBoxW(hwnd, widen_text(error.what(), 300).c_str(), L"ERROR", MB_ICONERROR);
        return;
    }
    toolFolder = folder;
}

void GUI::ChooseOutputName() {
    std::vector<wchar_t> buffer(kPathCapacity, L'\0');
    ControlText(IDC_OUTPUT_PATH).copy(buffer.data(), kPathCapacity - 1);
    PathStripPathW(buffer.data());
    PathRenameExtensionW(buffer.data(), L"");
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    // Owned by the page, so no job can start behind the dialog.
    dialog.hwndOwner = hwnd;
    dialog.lpstrFilter = kOutputFilter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kPathCapacity;
    dialog.lpstrDefExt = L"wavs";
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT | OFN_EXPLORER |
                   OFN_ENABLESIZING;
    if (!GetSaveFileNameW(&dialog))
        return;
    if (ControlText(IDC_INPUT_PATH) == buffer.data()) {
        MessageBoxExW(hwnd, kSameNameText, L"错误！", MB_ICONERROR, kBoxLanguage);
        return;
    }
    SetDlgItemTextW(hwnd, IDC_OUTPUT_PATH, buffer.data());
}

bool GUI::LocateLauncher() {
    const LauncherLocation found = FindLauncher();
    // Launcher fields rebuilt from the saved folder by an earlier OK keep pointing there.
    if (found.atDefault)
        return true;
    toolFolder = found.folder;
    toolPrefix = found.prefix;
    pluginPrefix = toolPrefix;
    toolCommand = found.command;
    if (found.found)
        return true;
    MessageBeep(MB_ICONERROR);
    MessageBoxW(nullptr, kNoLauncherText, L"ERROR", MB_ICONERROR);
    return false;
}

std::optional<JobSnapshot> GUI::TakeJobSnapshot() {
    JobChoice choice;
    choice.inputAccepted = inputAccepted;
    choice.offered = offeredLayouts;
    choice.layoutIndex = SelectedLayoutIndex();
    choice.bitsIndex = static_cast<int>(SendDlgItemMessageW(hwnd, IDC_BITS, CB_GETCURSEL, 0, 0));
    choice.outputPath = ControlText(IDC_OUTPUT_PATH);
    choice.rf64 = IsDlgButtonChecked(hwnd, IDC_RF64) != BST_UNCHECKED;
    const int rows = static_cast<int>(SendMessageW(progressList, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row)
        choice.rowIncluded.push_back(IsRowIncluded(progressList, row));
    const std::wstring refusal = RefuseJob(choice);
    if (!refusal.empty()) {
        MessageBoxExW(hwnd, refusal.c_str(), L"ERROR!", MB_ICONERROR, kBoxLanguage);
        return std::nullopt;
    }

    JobSnapshot snapshot;
    JobSettings& settings = snapshot.settings;
    settings.inputPath = ControlText(IDC_INPUT_PATH);
    settings.outputPath = choice.outputPath;
    settings.kind = formatKind;
    settings.layout = (*offeredLayouts)[static_cast<size_t>(choice.layoutIndex)];
    settings.truehdPresentation = truehdPresentation;
    settings.bitsChoice = choice.bitsIndex;
    settings.drcEnabled = IsDlgButtonChecked(hwnd, IDC_DRC) != BST_UNCHECKED;
    settings.rf64Enabled = choice.rf64;
    settings.channelIncluded = choice.rowIncluded;
    settings.toolCommand = toolCommand;
    settings.pluginPrefix = pluginPrefix;
    snapshot.inputChannelMask = inputChannelMask;
    snapshot.timing = inputTiming;
    snapshot.inputFormat = inputFormat;
    return snapshot;
}

bool GUI::WaitForWorker() {
    // Clicks that come while one waits are dropped: each would wait on a handle that the first closes when it
    // starts its job, then start another job over the running one.
    if (waitingForWorker)
        return false;
    if (!Running())
        return true;
    // The last job has ended its launcher or is ending it; its completion step needs this thread's messages.
    EnableWindow(GetDlgItem(hwnd, IDC_OK), FALSE);
    waitingForWorker = true;
    kavrel::WaitPumpingMessages(Thread());
    waitingForWorker = false;
    return !closing;
}

void GUI::StartJob() {
    if (!WaitForWorker())
        return;
    if (!LocateLauncher())
        return;
    std::optional<JobSnapshot> snapshot = TakeJobSnapshot();
    if (!snapshot)
        return;
    const std::wstring noRoom = RefuseForSpace(*snapshot);
    if (!noRoom.empty()) {
        MessageBoxExW(hwnd, noRoom.c_str(), L"ERROR!", MB_ICONERROR, kBoxLanguage);
        return;
    }
    verificationView.Clear(progressList, StatusBar());
    okReported = false;
    toolOutputText.clear();
    job = std::make_unique<DecodeJob>(std::move(*snapshot));
    drcEnabled = job->Snapshot().settings.drcEnabled;
    rf64Enabled = job->Snapshot().settings.rf64Enabled;
    parserElement = job->Command().parserElement;
    decoderElement = job->Command().decoderElement;
    rf64OutputPath = job->Command().rf64OutputPath;
    // Disabled here, before the worker exists, so a second click cannot start a second job.
    EnableOutputControls(FALSE);
    if (!Start()) {
        const DWORD error = GetLastError();
        EnableOutputControls();
        MessageBoxExW(hwnd, (L"Cannot start the decode job: " + SystemErrorText(error)).c_str(), L"Error！",
                      MB_ICONERROR, kBoxLanguage);
    }
}

uint32_t GUI::Run() {
    JobSequenceSteps steps;
    steps.extracting = [this](int percent) { SendMessageW(hwnd, WM_JOB_EXTRACTING, 0, percent); };
    steps.finished = [this] { SendMessageW(hwnd, WM_JOB_FINISHED, 0, 0); };
    // Off the window thread; Abort or closing the window stops the measuring.
    steps.verified = [this](const JobVerification& verification) {
        SendMessageW(hwnd, WM_JOB_VERIFIED, 0, reinterpret_cast<LPARAM>(&verification));
    };
    RunJobSequence(*job, std::bind(&GUI::OnShellOutput, this, std::placeholders::_1, std::placeholders::_2), steps);
    return 0;
}

// One message per report: the page then works on its list and buttons on its own thread, instead of a cross-thread
// send for every row and button.
void GUI::OnShellOutput(std::wstring text, int row) {
    const ProgressReport report = ReadProgressReport(text);
    switch (report.kind) {
    case ProgressReport::Kind::OutputEnded:
        okReported = true;
        SendMessageW(hwnd, WM_JOB_OUTPUT_ENDED, 0, 0);
        return;
    case ProgressReport::Kind::Percent:
        SendMessageW(hwnd, WM_JOB_PROGRESS, static_cast<WPARAM>(report.percent), row);
        return;
    case ProgressReport::Kind::None:
        break;
    }
}

void GUI::OnJobFinished(HWND owner) {
    if (!job)
        return;
    finishing = true;
    // A launcher that never started sent no "OK" marker to give the controls back.
    EnableOutputControls();
    toolOutputText = job->Output();
    const CompletionMessage message = job->Completion();
    if (message.kind != CompletionMessage::Kind::None && !closing) {
        const UINT icon = job->LauncherStarted() ? MB_ICONINFORMATION : MB_ICONERROR;
        MessageBoxExW(owner, message.text.c_str(), message.caption.c_str(), MB_OK | icon, kBoxLanguage);
    }
    // The RF64 header is patched by the worker once this returns.
    SetProgressOfRows(progressList, -1, 0);
    finishing = false;
}

void GUI::OnJobVerified(const JobVerification& verification) {
    verificationView.Show(progressList, StatusBar(), verification);
}

void GUI::ShowExtraction(int percent) {
    const std::wstring text =
        percent == kExtractionOver ? L"" : L"Extracting the audio stream: " + std::to_wstring(percent) + L" %";
    SendMessageW(StatusBar(), SB_SETTEXTW, kExtractionPart, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND GUI::StatusBar() const { return GetDlgItem(GetParent(hwnd), IDC_STATUS_BAR); }

void GUI::TerminateLauncherProcesses() {
    EnableOutputControls();
    if (job && Running())
        job->Abort();
}

bool GUI::ConfirmClose() {
    if (!Running())
        return true;
    // Waiting here for the worker, which waits for the completion step below on this stack, would never end.
    if (finishing) {
        MessageBeep(MB_ICONWARNING);
        return false;
    }
    if (MessageBoxExW(hwnd, kCloseDuringJobText, L"Ombrivox", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                      kBoxLanguage) != IDYES)
        return false;
    closing = true;
    TerminateLauncherProcesses();
    kavrel::WaitPumpingMessages(Thread());
    return true;
}
