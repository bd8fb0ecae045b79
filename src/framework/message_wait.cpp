/*
 * Waits on one handle while draining and dispatching this thread's queue, holding back a WM_QUIT
 * until the wait ends so the caller's own loop still receives it.
 */
#include "framework/message_wait.h"

namespace kavrel {

void WaitPumpingMessages(HANDLE handle) {
    bool quit = false;
    int exitCode = 0;
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // Any answer other than pending messages ends the wait: the handle signalled, or a
        // failure.
        if (woken != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(message.wParam);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (quit)
        PostQuitMessage(exitCode);
}

} // namespace kavrel
