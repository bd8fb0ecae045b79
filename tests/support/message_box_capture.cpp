#include "support/message_box_capture.h"
#include "support/window_text.h"

#include <dlgs.h>

#include <stdexcept>

namespace {

thread_local MessageBoxCapture* current = nullptr;

// The message of a standard message box is the static control with this id.
constexpr int kMessageTextId = 0xFFFF;

} // namespace

MessageBoxCapture::MessageBoxCapture(int answerId) : MessageBoxCapture(answerId, nullptr) {}

MessageBoxCapture::MessageBoxCapture(int answerId, std::function<void(HWND)> onShowBox)
    : answer(answerId), onShow(std::move(onShowBox)), previous(current) {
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
            if (self->onShow)
                self->onShow(window);
            PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(self->answer), 0);
        }
    }
    return CallNextHookEx(self ? self->hook : nullptr, code, wParam, lParam);
}
