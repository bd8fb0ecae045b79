// Prints the working set one idle thread adds to a process, over 32 threads: a batch job runs four of its own (the
// batch's worker, the launcher's pipe reader, measuring's file follower and input meter), so under Wine, which
// gives every thread about 1 MB, much of a job's memory is its threads.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "framework/handle.h"
#include "framework/thread_object.h"

namespace {

constexpr int kThreads = 32;

SIZE_T WorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}

class Idle : public kavrel::ThreadObject {
public:
    explicit Idle(HANDLE endEvent) : end(endEvent) {}
    uint32_t Run() override {
        WaitForSingleObject(end, INFINITE);
        return 0;
    }

private:
    HANDLE end;
};

} // namespace

int wmain() {
    const kavrel::ScopedHandle end(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const SIZE_T before = WorkingSet();
    std::vector<std::unique_ptr<Idle>> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(std::make_unique<Idle>(end.Get()));
        threads.back()->Start();
    }
    Sleep(200);
    const SIZE_T after = WorkingSet();
    SetEvent(end.Get());
    for (auto& thread : threads)
        thread->Join();
    std::printf("%.2f\n", static_cast<double>(after - before) / kThreads / (1 << 20));
    return 0;
}
