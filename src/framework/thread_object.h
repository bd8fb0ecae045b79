#pragma once

#include <windows.h>

namespace kavrel {

class ThreadObject {
public:
    virtual ~ThreadObject();
    virtual unsigned Run() { return 0; }
    void Start();

    HANDLE threadHandle = nullptr;
    unsigned threadId = 0;
};

} // namespace kavrel
