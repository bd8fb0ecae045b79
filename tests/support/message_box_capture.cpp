#include "support/message_box_capture.h"

#include <dlgs.h>

#include <stdexcept>

namespace {

thread_local MessageBoxCapture* current = nullptr;

// The message of a standard message box is the static control with this id.
constexpr int kMessageTextId = 0xFFFF;

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Wine without a window manager waits 2 s for every managed window it hides, so each box would cost that. Its X11
// driver reads this per-program setting when it loads, so it takes effect from the first window of the process
// on, or from the next run.
void UnmanageWineWindows() {
    static bool done = false;
    if (done)
        return;
    done = true;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return;
    wchar_t exePath[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring exe = exePath;
    exe = exe.substr(exe.find_last_of(L"\\/") + 1);
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" + exe + L"\\X11 Driver";
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, L"N", 2 * sizeof(wchar_t));
}

} // namespace

MessageBoxCapture::MessageBoxCapture(int answerId) : answer(answerId), previous(current) {
    UnmanageWineWindows();
    hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    if (!hook)
        throw std::runtime_error("SetWindowsHookExW(WH_CBT) failed");
    current = this;
}

MessageBoxCapture::~MessageBoxCapture() {
    UnhookWindowsHookEx(hook);
    current = previous;
}

LRESULT CALLBACK MessageBoxCapture::Hook(int code, WPARAM wParam, LPARAM lParam) {
    MessageBoxCapture* self = current;
    // A later box may get the handle of a destroyed one.
    if (self && code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == self->lastBox)
        self->lastBox = nullptr;
    if (self && code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        // A box can be activated more than once; it is recorded and answered the first time. Other dialogs (the
        // main window, file dialogs) share the class but have no message text control, or have a file name box.
        const bool messageBox = std::wstring(className) == L"#32770" && GetDlgItem(window, kMessageTextId) &&
                                !GetDlgItem(window, cmb13) && !GetDlgItem(window, edt1);
        if (window != self->lastBox && messageBox) {
            self->lastBox = window;
            self->shown.push_back(
                {WindowText(window), WindowText(GetDlgItem(window, kMessageTextId)), GetWindow(window, GW_OWNER)});
            PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(self->answer), 0);
        }
    }
    return CallNextHookEx(self ? self->hook : nullptr, code, wParam, lParam);
}
