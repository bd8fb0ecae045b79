#include "framework/thread_object.h"

#include <process.h>

namespace kavrel {

namespace {
unsigned __stdcall ThreadEntry(void* argument) {
    return static_cast<ThreadObject*>(argument)->Run();
}
} // namespace

ThreadObject::~ThreadObject() {
    if (threadHandle)
        CloseHandle(threadHandle);
}

void ThreadObject::Start() {
    if (threadHandle)
        CloseHandle(threadHandle);
    threadHandle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadEntry, this, 0, &threadId));
}

} // namespace kavrel
