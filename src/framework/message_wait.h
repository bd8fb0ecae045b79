#pragma once

#include <windows.h>

namespace kavrel {

// Waits for `handle` while dispatching this thread's messages, so another thread that sends to this thread's windows
// can run to its end. A WM_QUIT that comes meanwhile is posted again once the wait is over.
void WaitPumpingMessages(HANDLE handle);

} // namespace kavrel
