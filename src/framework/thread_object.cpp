/*
 * Runs a derived object's virtual Run on a C-runtime thread started by Start. The latest thread's
 * handle is kept so that Running can poll it, Join can wait on it, and the destructor can close
 * it. An exception that escapes Run is caught and logged to the debugger.
 */
#include "framework/thread_object.h"

#include <process.h>

#include <cstdio>
#include <exception>

namespace kavrel {

ThreadObject::~ThreadObject() {
    if (threadHandle)
        CloseHandle(threadHandle);
}

bool ThreadObject::Start() {
    if (threadHandle)
        CloseHandle(threadHandle);
    threadId = 0;
    // The object itself is the thread's argument, so it must outlive the thread; a failed start
    // leaves the handle null.
    threadHandle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ThreadEntry, this, 0, &threadId));
    return threadHandle != nullptr;
}

bool ThreadObject::Running() const {
    return threadHandle && WaitForSingleObject(threadHandle, 0) == WAIT_TIMEOUT;
}

bool ThreadObject::Join(DWORD milliseconds) const {
    return !threadHandle || WaitForSingleObject(threadHandle, milliseconds) != WAIT_TIMEOUT;
}

unsigned __stdcall ThreadObject::ThreadEntry(void* argument) {
    try {
        return static_cast<ThreadObject*>(argument)->Run();
    } catch (const std::exception& error) {
        // An exception must not cross the C runtime's thread start routine; a debugger sees why the thread ended.
        char text[512];
        std::snprintf(text, sizeof text, "thread %lu ended by an exception: %s\n", GetCurrentThreadId(), error.what());
        OutputDebugStringA(text);
    } catch (...) {
        OutputDebugStringA("thread ended by an unknown exception\n");
    }
    return 0xFFFFFFFFu;
}

} // namespace kavrel
