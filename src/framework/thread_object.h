#pragma once

#include <windows.h>

#include <cstdint>

namespace kavrel {

// An object whose virtual body runs on a thread of its own; nothing joins that thread.
class ThreadObject {
public:
    ThreadObject() = default;
    virtual ~ThreadObject();
    ThreadObject(const ThreadObject&) = delete;
    ThreadObject& operator=(const ThreadObject&) = delete;

    // Runs Run() on a new thread; the handle of an earlier thread is closed first, that thread runs on.
    void Start();

    virtual uint32_t Run() { return 0; }

    static unsigned __stdcall ThreadEntry(void* argument);

protected:
    HANDLE threadHandle = nullptr;
    unsigned threadId = 0;
};

} // namespace kavrel
