#pragma once

#include <windows.h>

#include <cstdint>

namespace kavrel {

// An object whose virtual body runs on a thread of its own.
class ThreadObject {
public:
    ThreadObject() = default;
    virtual ~ThreadObject();
    ThreadObject(const ThreadObject&) = delete;
    ThreadObject& operator=(const ThreadObject&) = delete;

    // Runs Run() on a new thread; the handle of an earlier thread is closed first, that thread runs on. False when
    // no thread could be started.
    bool Start();

    virtual uint32_t Run() { return 0; }

    static unsigned __stdcall ThreadEntry(void* argument);

    // The most recent thread has been started and has not returned yet.
    bool Running() const;
    // Waits up to `milliseconds` for the most recent thread to end; true when it has (or none was started).
    bool Join(DWORD milliseconds = INFINITE) const;
    // The most recent thread's handle, for waits that must go on pumping messages; null when none was started.
    HANDLE Thread() const { return threadHandle; }

protected:
    HANDLE threadHandle = nullptr;
    unsigned threadId = 0;
};

} // namespace kavrel
