/*
 * Hosts modeless child dialogs whose messages reach a WinDialog object. PageDialogProc binds the
 * object from WM_INITDIALOG's lParam into GWLP_USERDATA, then routes each later message through
 * AnswerGuarded to the virtual HandleMessage, whose default answer is DefWindowProcW's.
 * ReportException shows an escaped exception in at most one box per thread at a time. ChooseFile
 * runs the Open dialog while CurrentFolderKeeper restores the current folder, and
 * FileDialogOutcome and FileDialogFailureText turn a failed dialog into text for the user.
 */
#include "framework/win_dialog.h"

#include <cderr.h>
#include <commdlg.h>

#include <cwchar>
#include <string>

#include "framework/text.h"

namespace kavrel {

namespace {

// The answer to a message nobody handled, kept where the dialog manager reads it.
INT_PTR DefaultAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
    // Returning the same value that sits in the slot lets a handler hand this result straight back
    // from a dialog procedure.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return result;
}

// A box pumps messages, and a message that throws again must not stack boxes without end.
thread_local bool reporting = false;

} // namespace

void ReportException(HWND window, const char* what) {
    const std::wstring text = L"Unexpected error: " + widen_text(what ? what : "", 1024);
    OutputDebugStringW(text.c_str());
    // The text reaches the debugger even while a box is already up; only a second box is skipped.
    if (reporting)
        return;
    reporting = true;
    // The root ancestor owns the box so that it is modal to the whole top-level window, not just
    // the child page; a null window gives an unowned box.
    const HWND owner = window ? GetAncestor(window, GA_ROOT) : nullptr;
    MessageBoxW(owner, text.c_str(), L"ERROR!", MB_ICONERROR | MB_OK);
    reporting = false;
}

CurrentFolderKeeper::CurrentFolderKeeper() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    folder.resize(size);
    // The size query counts the terminator, and the second call returns the length without it, so
    // only a success gives length below size; a failure, or a folder whose name grew in between,
    // leaves the string empty and the destructor restores nothing.
    const DWORD length = size ? GetCurrentDirectoryW(size, folder.data()) : 0;
    folder.resize(length < size ? length : 0);
}

CurrentFolderKeeper::~CurrentFolderKeeper() {
    if (!folder.empty())
        SetCurrentDirectoryW(folder.c_str());
}

int WinDialog::Create(HWND parentWindow, HINSTANCE module, int templateId) {
    parent = parentWindow;
    instance = module;
    // Create starts the page at the origin; OnInit may still set x and y before SetWindowPos
    // applies them, while SWP_NOSIZE keeps the template's size.
    x = 0;
    y = 0;
    hwnd = CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), parent, PageDialogProc,
                              reinterpret_cast<LPARAM>(this));
    if (!hwnd)
        return 0;
    OnInit();
    SetWindowPos(hwnd, HWND_TOP, x, y, width, height, SWP_SHOWWINDOW | SWP_NOSIZE);
    return 1;
}

int WinDialog::CreateBetween(HWND parentWindow, HINSTANCE module, int templateId, int topControlId,
                             int bottomControlId) {
    instance = module;
    parent = parentWindow;

    const HWND top = GetDlgItem(parent, topControlId);
    RECT topRect{};
    GetWindowRect(top, &topRect);
    POINT corner{topRect.left, topRect.top};
    ScreenToClient(parent, &corner);
    RECT topClient{};
    GetClientRect(top, &topClient);
    // The top control's height plus twice its top offset in the parent leaves a gap below it as
    // wide as the one above it: a control at 10 with height 20 gives 40.
    y = topClient.bottom + 2 * corner.y;

    RECT parentClient{};
    GetClientRect(parent, &parentClient);
    RECT bottomClient{};
    GetClientRect(GetDlgItem(parent, bottomControlId), &bottomClient);
    x = parentClient.left;
    width = parentClient.right;
    // The bottom control's height is left free at the bottom: a parent 400 high, y 40 and a bottom
    // control 30 high give 330.
    height = parentClient.bottom - y - bottomClient.bottom;

    hwnd = CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), parent, PageDialogProc,
                              reinterpret_cast<LPARAM>(this));
    if (!hwnd)
        return 0;
    OnInit();
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_HIDEWINDOW);
    return 1;
}

INT_PTR WinDialog::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultAnswer(window, message, wParam, lParam);
}

INT_PTR CALLBACK WinDialog::PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The object pointer arrives as the creation parameter and is kept in the window's user
        // data for every later message.
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        // Being posted, the message is handled only once the thread pumps messages again, after
        // CreateDialogParamW has returned.
        PostMessageW(window, WM_PAGE_READY, 0, reinterpret_cast<LPARAM>(window));
        return TRUE;
    }
    auto* page = reinterpret_cast<WinDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_SETFONT and friends arrive before WM_INITDIALOG has bound the object.
    if (!page)
        return DefaultAnswer(window, message, wParam, lParam);
    // Every message starts with the answer 0: one a handler takes without setting its own (a drop, a job's message)
    // must not answer with what an earlier message left there, such as a custom-draw result.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
    return AnswerGuarded(window, [&] { return page->HandleMessage(window, message, wParam, lParam); });
}

ChosenFile WinDialog::ChooseFile(const wchar_t* filter, DWORD capacity) {
    std::wstring buffer(capacity, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd;
    dialog.hInstance = instance;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = capacity;
    dialog.lpstrTitle = L"打开文件";
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    dialog.lpstrDefExt = L"WAV";
    // The keeper restores the folder when ChooseFile returns, after a cancel and a failure as well
    // as a choice.
    const CurrentFolderKeeper keeper;
    if (!GetOpenFileNameW(&dialog))
        return FileDialogOutcome(buffer.c_str());
    ChosenFile chosen;
    chosen.path = buffer.c_str();
    return chosen;
}

ChosenFile FileDialogOutcome(const wchar_t* buffer) {
    ChosenFile failed;
    failed.error = CommDlgExtendedError();
    // A name that did not fit: the dialog leaves the size it needs in the buffer's first two bytes.
    if (failed.error == FNERR_BUFFERTOOSMALL && buffer)
        failed.needed = static_cast<unsigned short>(buffer[0]);
    return failed;
}

std::wstring FileDialogFailureText(const ChosenFile& chosen) {
    // `needed` counts the terminator, so one fewer character is reported: 300 needed shows 299. A
    // value of 0 or 1 gives the text without a number.
    if (chosen.error == FNERR_BUFFERTOOSMALL && chosen.needed > 1)
        return L"The chosen file's path is too long (" + std::to_wstring(chosen.needed - 1) + L" characters).";
    if (chosen.error == FNERR_BUFFERTOOSMALL)
        return L"The chosen file's path is too long.";
    wchar_t code[16];
    // The code is written in hexadecimal, zero-padded to at least four digits.
    std::swprintf(code, 16, L"0x%04lX", static_cast<unsigned long>(chosen.error));
    return std::wstring(L"The file dialog failed (common dialog error ") + code + L").";
}

} // namespace kavrel
