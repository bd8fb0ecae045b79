/*
 * Answers each common file dialog opened on the constructing thread while the object lives,
 * recording what the dialog showed. A thread hook watches window activations, marks a dialog with
 * a file name box as pending and starts a thread timer; the timer's callback reads the title, the
 * type list and the folder, then types the next queued name and presses OK, or cancels when none
 * is left. The static callbacks reach the object through a thread-local pointer, so answering
 * needs this thread to dispatch messages, as a dialog's modal loop does.
 */
#include "support/file_dialog_capture.h"

#include <commdlg.h>
#include <dlgs.h>

namespace {
thread_local FileDialogCapture* active = nullptr;
} // namespace

FileDialogCapture::FileDialogCapture(std::vector<std::wstring> answers) : answers_(std::move(answers)) {
    active = this;
    // A thread hook needs no module handle; it sees only windows of this thread.
    hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

FileDialogCapture::~FileDialogCapture() {
    UnhookWindowsHookEx(hook_);
    active = nullptr;
}

LRESULT CALLBACK FileDialogCapture::Hook(int code, WPARAM wParam, LPARAM lParam) {
    // A dialog can be activated more than once; comparing with `pending_` keeps one answer per
    // dialog.
    if (code == HCBT_ACTIVATE && active) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        // Only file dialogs carry the file name box; message boxes are somebody else's business.
        if (std::wstring(className) == L"#32770" && window != active->pending_ &&
            (GetDlgItem(window, cmb13) || GetDlgItem(window, edt1))) {
            active->pending_ = window;
            // The dialog is still being set up: answer once its modal loop runs.
            SetTimer(nullptr, 0, 50, Answer);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK FileDialogCapture::Answer(HWND, UINT, UINT_PTR timer, DWORD) {
    // Killed at once so each timer answers a single time.
    KillTimer(nullptr, timer);
    // The dialog may have closed before the timer fired.
    if (!active || !IsWindow(active->pending_))
        return;
    const HWND dialog = active->pending_;
    wchar_t title[256] = {};
    GetWindowTextW(dialog, title, 256);
    active->titles_.push_back(title);
    std::vector<std::wstring> types;
    const HWND typeList = GetDlgItem(dialog, cmb1);
    const LRESULT count = typeList ? SendMessageW(typeList, CB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        // Sized to the reported length, so the copied text fills the string without a terminator
        // inside it.
        std::wstring type(static_cast<size_t>(SendMessageW(typeList, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0)),
                          L'\0');
        SendMessageW(typeList, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(type.data()));
        types.push_back(type);
    }
    active->types_.push_back(types);
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    active->folders_.push_back(folder);
    if (active->answers_.empty()) {
        // With no names left, Cancel closes the dialog as if the user gave up.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    const std::wstring name = active->answers_.front();
    active->answers_.erase(active->answers_.begin());
    // The name goes into whichever file name control the dialog has: `cmb13` if present, else
    // `edt1`.
    SetDlgItemTextW(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, name.c_str());
    // Posted with the button's handle and BN_CLICKED, as a real click on OK would send it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}
