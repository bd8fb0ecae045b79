// The page's side of a job: preparing and starting it, stopping it, its result and its end. Every change of the
// page's state goes through Move, and the controls follow from the state.
#include "page/gui.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "framework/system_error.h"
#include "job/launcher_location.h"
#include "job/prepare_job.h"
#include "page/progress_list.h"
#include "page/status_bar.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kCloseDuringJobText[] = L"A decode is still running. Stop it and close Ombrivox?";
constexpr wchar_t kEstimatedProgressText[] = L"Progress estimated from the file size";

std::wstring MeasuringText(int percent) {
    return L"Measuring the files: " + std::to_wstring(percent) + L" %";
}

} // namespace

PageMove GUI::Move(PageEvent event) {
    const PageMove move = MovePage(state, event);
    state = move.next;
    if (move.refused)
        MessageBeep(MB_ICONWARNING);
    if (move.dropPending)
        pendingJob.reset();
    if (move.stopJob && job)
        job->Stop();
    if (move.startJob)
        StartPendingJob();
    ApplyControls();
    return move;
}

void GUI::ApplyControls() {
    const BOOL enable = outputOffered && OutputControlsEnabled(state);
    for (int id : {IDC_OUTPUT_PATH, IDC_OK, IDC_OUTPUT_BROWSE})
        EnableWindow(GetDlgItem(hwnd, id), enable);
}

bool GUI::LocateLauncher() {
    const LauncherLocation found = FindLauncher();
    // Launcher fields rebuilt from the saved folder by an earlier OK keep pointing there.
    if (found.atDefault)
        return true;
    // The box below says what to do; the status bar keeps why the saved folder was of no help.
    if (found.savedFolderError)
        ShowJobStatus(StatusBar(), SavedFolderFailureText(found.savedFolderError));
    if (!found.found) {
        MessageBeep(MB_ICONERROR);
        MessageBoxW(nullptr, kNoLauncherText, L"ERROR", MB_ICONERROR);
        return false;
    }
    // Only a folder that holds the launcher replaces them, so one installed later at the default place is used.
    launcher = found;
    return true;
}

JobChoice GUI::ChoiceOnThePage() const {
    JobChoice choice;
    if (inspected) {
        // The input is the file inspection read, whatever the box shows.
        choice = JobChoiceOf(inspected->path, inspected->choice, *offeredLayouts,
                             static_cast<size_t>(std::max(SelectedLayoutIndex(), 0)));
    }
    choice.offered = offeredLayouts;
    choice.layoutIndex = SelectedLayoutIndex();
    choice.bits = 0;
    if (const LRESULT item = SendDlgItemMessageW(hwnd, IDC_BITS, CB_GETCURSEL, 0, 0); item != CB_ERR)
        choice.bits =
            static_cast<int>(SendDlgItemMessageW(hwnd, IDC_BITS, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
    choice.outputPath = ControlText(IDC_OUTPUT_PATH);
    choice.drc = IsDlgButtonChecked(hwnd, IDC_DRC) != BST_UNCHECKED;
    choice.rf64 = IsDlgButtonChecked(hwnd, IDC_RF64) != BST_UNCHECKED;
    const int rows = static_cast<int>(SendMessageW(progressList, LVM_GETITEMCOUNT, 0, 0));
    choice.rowIncluded.clear();
    for (int row = 0; row < rows; ++row)
        choice.rowIncluded.push_back(IsRowIncluded(progressList, row));
    choice.toolCommand = launcher.command;
    choice.pluginPrefix = launcher.prefix;
    return choice;
}

void GUI::OnOk() {
    // Refused before anything changes: a refusal leaves the last job, its measuring and the controls as they were.
    if (!OutputControlsEnabled(state)) {
        Move(PageEvent::Ok);
        return;
    }
    // A path typed since the last inspection is inspected now, and the user sees what it offers before a job starts.
    if (InspectTypedInput())
        return;
    if (!LocateLauncher())
        return;
    PreparedJob prepared = PrepareJob(ChoiceOnThePage());
    if (!prepared.Ready()) {
        MessageBoxExW(hwnd, prepared.refusal.c_str(), L"ERROR!", MB_ICONERROR, kBoxLanguage);
        return;
    }
    pendingJob = std::move(prepared.snapshot);
    // The rows show the channels this job writes until they are refilled.
    rowsOwner = RowsOwner::PendingJob;
    if (!Move(PageEvent::Ok).refused)
        return;
    pendingJob.reset();
    rowsOwner = RowsOwner::None;
}

void GUI::StartPendingJob() {
    if (!pendingJob)
        return;
    // The last job's figures leave the rows and the status bar.
    verificationView.Clear(progressList, StatusBar());
    job = std::make_unique<DecodeJob>(std::move(*pendingJob));
    pendingJob.reset();
    if (rowsOwner == RowsOwner::PendingJob)
        rowsOwner = RowsOwner::Job;
    if (Start())
        return;
    const DWORD error = GetLastError();
    Move(PageEvent::JobEnded);
    MessageBoxExW(hwnd, (L"Cannot start the decode job: " + kavrel::SystemErrorText(error)).c_str(), L"Error！",
                  MB_ICONERROR, kBoxLanguage);
}

uint32_t GUI::Run() {
    JobEvents events;
    events.phase = [this](JobPhase phase) { SendMessageW(hwnd, WM_JOB_PHASE, static_cast<WPARAM>(phase), 0); };
    events.extracting = [this](int percent) { SendMessageW(hwnd, WM_JOB_EXTRACTING, 0, percent); };
    events.progress = std::bind(&GUI::OnShellOutput, this, std::placeholders::_1, std::placeholders::_2);
    events.finished = [this] { SendMessageW(hwnd, WM_JOB_FINISHED, 0, 0); };
    events.measuring = [this](int percent) { SendMessageW(hwnd, WM_JOB_MEASURING, 0, percent); };
    // Sent however Run leaves, so the page never waits for an end that does not come.
    struct EndedSender {
        HWND page;
        ~EndedSender() { SendMessageW(page, WM_JOB_ENDED, 0, 0); }
    } ended{hwnd};
    job->Run(events);
    return 0;
}

// One message per percentage: the page then works on its list on its own thread, instead of a cross-thread send for
// every row.
void GUI::OnShellOutput(int percent, bool estimated) {
    SendMessageW(hwnd, WM_JOB_PROGRESS, static_cast<WPARAM>(percent), estimated);
}

void GUI::OnJobProgress(int percent, bool estimated) {
    if (RowsAreTheJobs())
        SetProgressOfRows(progressList, -1, percent);
    if (estimated)
        ShowJobStatus(StatusBar(), kEstimatedProgressText);
}

void GUI::OnJobPhase(JobPhase phase) {
    // The extraction's figure gives way to the launcher's bars; measuring shows its own from the start.
    if (phase == JobPhase::Measuring)
        ShowJobStatus(StatusBar(), MeasuringText(0));
    else if (phase != JobPhase::Extracting)
        ShowJobStatus(StatusBar(), L"");
}

void GUI::OnJobFinished(HWND owner) {
    if (!job)
        return;
    const PageMove move = Move(PageEvent::LauncherEnded);
    if (move.showResult) {
        const CompletionMessage message = job->Completion();
        if (message.kind != CompletionMessage::Kind::None) {
            const UINT icon = job->LauncherStarted() ? MB_ICONINFORMATION : MB_ICONERROR;
            MessageBoxExW(owner, message.text.c_str(), message.caption.c_str(), MB_OK | icon, kBoxLanguage);
        }
        Move(PageEvent::ResultClosed);
    }
    // The RF64 header is patched by the worker once this returns.
    if (RowsAreTheJobs())
        SetProgressOfRows(progressList, -1, 0);
}

void GUI::OnJobMeasuring(int percent) {
    ShowJobStatus(StatusBar(), MeasuringText(percent));
}

void GUI::OnJobEnded() {
    const std::wstring note = job ? job->FilesNote() : L"";
    if (job && RowsAreTheJobs() && job->Figures())
        verificationView.Show(progressList, StatusBar(), *job->Figures(), note);
    else if (job && !job->LateError().empty())
        ShowJobStatus(StatusBar(), job->LateError() + (note.empty() ? L"" : L"; " + note));
    else
        ShowJobStatus(StatusBar(), note);
    // The result box has closed by the time the header is patched: a failed patch can only be told here.
    if (job && !job->HeaderPatchError().empty())
        ShowJobStatus(StatusBar(), job->HeaderPatchError());
    if (job && RowsAreTheJobs() && job->PageWritten())
        verificationView.LeadToPage(StatusBar(), job->PagePath());
    if (Move(PageEvent::JobEnded).closeWindow)
        PostMessageW(GetParent(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void GUI::TerminateLauncherProcesses() {
    outputOffered = true;
    Move(PageEvent::Abort);
}

bool GUI::ConfirmClose() {
    if (CloseNeedsConfirmation(state) &&
        MessageBoxExW(hwnd, kCloseDuringJobText, L"Ombrivox", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                      kBoxLanguage) != IDYES)
        return false;
    return Move(PageEvent::CloseRequested).closeWindow;
}
