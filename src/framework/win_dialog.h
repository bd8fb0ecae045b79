#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "framework/paths.h"

namespace kavrel {

// Shows what an exception that reached a window procedure says, in a box owned by the window's top-level window.
void ReportException(HWND window, const char* what);

// Runs `answer` for a dialog procedure: an exception never crosses into the system's code, it is reported with a box
// and the message gets the default processing.
template <typename Answer> INT_PTR AnswerGuarded(HWND window, Answer&& answer) noexcept {
    try {
        return answer();
    } catch (const std::exception& error) {
        ReportException(window, error.what());
    } catch (...) {
        ReportException(window, "unknown exception");
    }
    SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
    return FALSE;
}

// Puts the process's current folder back as it was when the owner goes. The Open and Save dialogs make the chosen
// file's folder current (OFN_NOCHANGEDIR does not stop the Open dialog), and Windows keeps the current folder open:
// a drive could not be ejected nor the folder renamed while the program runs, and DLLs would be searched there.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper();
    ~CurrentFolderKeeper();
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    std::wstring folder;
};

// What the Open dialog gave: the chosen path, empty when the user cancelled or the dialog failed.
struct ChosenFile {
    std::wstring path;
    // The dialog's own failure (CommDlgExtendedError), 0 for a choice or a cancel.
    DWORD error = 0;
    // With FNERR_BUFFERTOOSMALL: the characters the chosen name needs, its terminator included.
    DWORD needed = 0;
};

// What a file dialog that returned FALSE left in CommDlgExtendedError and its name buffer `buffer`: nothing for a
// cancel.
ChosenFile FileDialogOutcome(const wchar_t* buffer);

// What a failed file dialog tells the user.
std::wstring FileDialogFailureText(const ChosenFile& chosen);

// Posted once to every page when its dialog is initialised; lParam is the page window.
constexpr UINT WM_PAGE_READY = WM_USER + 99;

// A modeless child dialog made from a template, whose messages go to the object's HandleMessage.
class WinDialog {
public:
    virtual ~WinDialog() = default;
    virtual int OnInit() { return 1; }
    // Places the page below control `topControlId` and above the height of `bottomControlId`, hidden. Both return 1,
    // or 0 when the dialog could not be made (GetLastError tells why); OnInit then never runs.
    virtual int CreateBetween(HWND parentWindow, HINSTANCE module, int templateId, int topControlId,
                              int bottomControlId);
    // Creates the page at 0,0 in its template size and shows it.
    virtual int Create(HWND parentWindow, HINSTANCE module, int templateId);
    // The default answer: DefWindowProcW's, stored in DWLP_MSGRESULT as well, since a non-zero return makes the
    // dialog manager answer from there.
    virtual INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    static INT_PTR CALLBACK PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Shows the system Open dialog with room for a name of `capacity` characters, its terminator included; a failure,
    // such as a name longer than that, is not a cancel. The current folder stays as it was.
    ChosenFile ChooseFile(const wchar_t* filter, DWORD capacity = kLongestPath + 1);

    HINSTANCE instance = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent = nullptr;
    HWND hwnd = nullptr;
};

} // namespace kavrel
