#pragma once

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/gdi.h"
#include "framework/thread_object.h"
#include "framework/win_dialog.h"
#include "job/decode_job.h"
#include "job/input_kind.h"
#include "job/job_verification.h"
#include "layouts/layout_catalogue.h"
#include "job/input_rules.h"
#include "page/verification_view.h"

// Sent by the worker to the page after each launcher run.
constexpr UINT WM_JOB_FINISHED = WM_USER + 100;
// Sent by the worker after it has measured a successful job's files; lParam points at its JobVerification.
constexpr UINT WM_JOB_VERIFIED = WM_USER + 101;
// Sent by the worker for each percentage the launcher reports: wParam the value, lParam the row (-1: every ticked row).
constexpr UINT WM_JOB_PROGRESS = WM_USER + 102;
// Sent by the worker when the launcher has ended: the output controls come back.
constexpr UINT WM_JOB_OUTPUT_ENDED = WM_USER + 103;
// Sent by the worker while it takes a container input's audio out: lParam the percentage read, then kExtractionOver.
constexpr UINT WM_JOB_EXTRACTING = WM_USER + 104;

// The decoder page: every control of the program and the state its commands and the decode job share.
class GUI : public kavrel::WinDialog, public kavrel::ThreadObject {
public:
    GUI();
    ~GUI() override;

    int OnInit() override;
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The decode job, on the worker thread.
    uint32_t Run() override;

    void OnCommand(HWND window, int id, HWND control, int code);
    // `path` is a writable buffer of 1024 characters; its extension is removed in place.
    void ShowFileNames(wchar_t* path);
    void InspectInput(const std::wstring& path);
    // `channels` -1 offers the whole table with entry 7 selected.
    void ShowLayouts(const LayoutTable& table, int channels);
    BOOL DrawProgressCell(HWND dialogWindow, LPARAM customDraw);
    // Worker thread: one piece of launcher output or an end marker.
    void OnShellOutput(std::wstring text, int row);
    // Window thread, on WM_JOB_FINISHED: the result box, the bars back to 0, the RF64 header.
    void OnJobFinished(HWND owner);
    // Window thread, on WM_JOB_VERIFIED: the figures into the rows' tips and colours, the summary into the status bar.
    void OnJobVerified(const JobVerification& verification);
    // Window thread, on WM_JOB_EXTRACTING: the extraction's percentage in the status bar, or nothing once it ended.
    void ShowExtraction(int percent);
    // Abort: gives the output controls back and ends this page's launcher, no other process.
    void TerminateLauncherProcesses();
    // Asked before the main window closes: while a job runs, the user decides; on yes the job is ended first.
    bool ConfirmClose();

    // Table index of the Channels box's selection, -1 when nothing is selected.
    int SelectedLayoutIndex() const;

    LayoutTable atmosLayouts;
    LayoutTable ac3Layouts;
    LayoutTable truehdLayouts;
    std::wstring toolCommand;
    std::wstring pluginPrefix;
    std::wstring toolPrefix;
    InputKind formatKind = InputKind::Ac3;
    std::wstring parserElement;
    std::wstring decoderElement;
    std::wstring toolFolder;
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
    std::wstring toolOutputText;
    std::wstring truehdPresentation;
    bool okReported = false;
    DWORD inputChannelMask = 0;
    InputTiming inputTiming;
    // FFmpeg's name of the demuxer that read the input; a container's audio is extracted before the launcher runs.
    std::string inputFormat;
    bool drcEnabled = false;
    bool rf64Enabled = false;
    std::wstring rf64OutputPath;
    // The table the Channels box lists; a selection change refills the rows from it.
    const LayoutTable* offeredLayouts = nullptr;
    // The last inspection accepted its input, so the Channels box belongs to it.
    bool inputAccepted = false;
    // The running or last job; replaced only once its worker has ended.
    std::unique_ptr<DecodeJob> job;
    // The window is closing: the last job ends without a result box.
    bool closing = false;
    // The completion step is on the stack (its result box may be open), with the worker waiting for it.
    bool finishing = false;
    // An OK click waits for the last job to end before it starts its own.
    bool waitingForWorker = false;
    VerificationView verificationView;

private:
    LayoutTableSet Layouts() const;
    void RejectInput(const wchar_t* text);
    void ChooseInputByDialog(bool enableBeforeNames);
    void TakeDroppedInput(HDROP drop);
    void EnableOutputControls(BOOL enable = TRUE);
    void ShowSelectedLayoutChannels();
    void StartJob();
    // False when this click must not start a job: another already waits, or the window closed meanwhile.
    bool WaitForWorker();
    bool LocateLauncher();
    std::optional<JobSnapshot> TakeJobSnapshot();
    void LocateLauncherByDialog();
    void ChooseOutputName();
    std::wstring ControlText(int id) const;
    HWND StatusBar() const;
};
