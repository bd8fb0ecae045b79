#pragma once

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/gdi.h"
#include "framework/thread_object.h"
#include "framework/win_dialog.h"
#include "inspection/input_choice.h"
#include "inspection/input_kind.h"
#include "inspection/input_rules.h"
#include "job/decode_job.h"
#include "job/job_snapshot.h"
#include "job/launcher_location.h"
#include "job/refusals.h"
#include "layouts/layout_catalogue.h"
#include "page/page_state.h"
#include "page/verification_view.h"

// Language 2052 gives the page's boxes their Chinese button captions.
constexpr WORD kBoxLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

// Sent by the worker when the job's launcher phase is over; the job waits for the result box.
constexpr UINT WM_JOB_FINISHED = WM_USER + 100;
// Sent by the worker for each new percentage of the launcher's run: wParam the value, lParam nonzero when it is only
// estimated from the file's size.
constexpr UINT WM_JOB_PROGRESS = WM_USER + 102;
// Sent by the worker as a phase begins: wParam the JobPhase.
constexpr UINT WM_JOB_PHASE = WM_USER + 103;
// Sent by the worker while it takes a container input's audio out: lParam the percentage read.
constexpr UINT WM_JOB_EXTRACTING = WM_USER + 104;
// Sent by the worker while it measures the written files: lParam the percentage read.
constexpr UINT WM_JOB_MEASURING = WM_USER + 105;
// Sent by the worker as its last act: the job has ended and its files are closed.
constexpr UINT WM_JOB_ENDED = WM_USER + 106;
// Posted when the Input box loses the focus: a path typed there is inspected once the focus has moved on.
constexpr UINT WM_INSPECT_TYPED = WM_USER + 107;

// The decoder page: every control of the program, what inspection found about the input, and the one job it runs.
class GUI : public kavrel::WinDialog, public kavrel::ThreadObject {
public:
    GUI();
    ~GUI() override;

    int OnInit() override;
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The decode job, on the worker thread.
    uint32_t Run() override;

    void OnCommand(HWND window, int id, HWND control, int code);
    // The input's path in the Input box and the output name made of it in the Output box.
    void ShowFileNames(const std::wstring& path);
    void InspectInput(const std::wstring& path);
    // `channels` -1 offers the whole table with entry 7 selected.
    void ShowLayouts(const LayoutTable& table, int channels);
    BOOL DrawProgressCell(HWND dialogWindow, LPARAM customDraw);
    // Worker thread: a new percentage the job read from its launcher's output.
    void OnShellOutput(int percent, bool estimated);
    // Window thread, on WM_JOB_FINISHED: the result box, then the bars back to 0.
    void OnJobFinished(HWND owner);
    // Abort: stops this page's job, whichever phase runs, and gives the output controls back.
    void TerminateLauncherProcesses();
    // Asked before the main window closes: true to close now. While a decode runs the user decides; the job is then
    // stopped and the page asks the main window to close again once the job has ended.
    bool ConfirmClose();

    // Enter on the page: a path typed into the Input box is inspected.
    void OnEnter();
    // A double-click on the status bar's summary: the last job's report page, where it leads to one.
    void OpenReportPage() const { verificationView.OpenPage(StatusBar()); }

    // What the last inspection read, and the path it read it from. A job is only ever made of an accepted one whose
    // path is still the one in the Input box.
    struct Inspection {
        std::wstring path;
        InputChoice choice;
    };

    // Table index of the Channels box's selection, -1 when nothing is selected.
    int SelectedLayoutIndex() const;
    PageState State() const { return state; }
    const std::optional<Inspection>& Inspected() const { return inspected; }
    // The last inspection accepted its input, so the Channels box belongs to it.
    bool InputAccepted() const { return inspected && inspected->choice.accepted(); }
    // The running or last job; replaced only once its thread has ended.
    const DecodeJob* Job() const { return job.get(); }
    // The launcher the next job runs.
    const LauncherLocation& Launcher() const { return launcher; }

    LayoutTable atmosLayouts;
    LayoutTable ac3Layouts;
    LayoutTable truehdLayouts;
    COLORREF trackFillColor = 0xF0F0F0;
    COLORREF trackFrameColor = 0xCDCDCD;
    COLORREF barFillColor = 0xFFAA6E;
    COLORREF barFrameColor = 0xE68C46;
    COLORREF progressTextColor = 0x646464;
    // The name of a channel that came out silent, clipped or short.
    COLORREF warningTextColor = RGB(200, 0, 0);
    kavrel::UniqueBrush trackFillBrush;
    kavrel::UniqueBrush trackFrameBrush;
    kavrel::UniqueBrush barFillBrush;
    kavrel::UniqueBrush barFrameBrush;
    HWND progressList = nullptr;

private:
    LayoutTableSet Layouts() const;
    void RejectInput(const wchar_t* text);
    // The box the media layer's failure is told in: owner-less, after the error beep where it asks for one.
    void ShowMediaError(const MediaError& failure);
    void ShowFileDialogFailure(const kavrel::ChosenFile& chosen);
    void ChooseInputByDialog(bool enableBeforeNames);
    void TakeDroppedInput(HDROP drop);
    // Inspects what the Input box holds when it differs from what was last inspected; true when it did.
    bool InspectTypedInput();
    void OnInputFocusLost();
    void OfferOutputControls();
    void ShowSelectedLayoutChannels();
    void LocateLauncherByDialog();
    void ChooseOutputName();
    std::wstring ControlText(int id) const;
    HWND StatusBar() const;

    // Starting, stopping and finishing jobs (job_control.cpp).
    PageMove Move(PageEvent event);
    void ApplyControls();
    void OnOk();
    bool LocateLauncher();
    JobChoice ChoiceOnThePage() const;
    void StartPendingJob();
    void OnJobPhase(JobPhase phase);
    void OnJobProgress(int percent, bool estimated);
    void OnJobMeasuring(int percent);
    void OnJobEnded();
    bool RowsAreTheJobs() const { return rowsOwner == RowsOwner::Job; }

    PageState state = PageState::Idle;
    // The output controls were offered: an input was chosen, or Abort pressed.
    bool outputOffered = false;
    // The table the Channels box lists; a selection change refills the rows from it.
    const LayoutTable* offeredLayouts = nullptr;
    std::optional<Inspection> inspected;
    // An inspection runs; its boxes let the page take clicks meanwhile.
    bool inspecting = false;
    std::unique_ptr<DecodeJob> job;
    // A prepared job that starts once the last one has ended.
    std::optional<JobSnapshot> pendingJob;
    // Whose channels the rows show: figures and progress of a job reach them only while they are that job's.
    enum class RowsOwner { None, PendingJob, Job };
    RowsOwner rowsOwner = RowsOwner::None;
    LauncherLocation launcher;
    VerificationView verificationView;
};
