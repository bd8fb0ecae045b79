/*
 * Tests a thread wrapper through Waiter, whose Run counts its start, blocks on a manual-reset
 * event and returns 40 plus its start order. Because the event stays set, one SetEvent releases
 * every thread waiting on it. The first test starts twice and keeps a duplicate of the first
 * handle, so the first thread can still be waited for after the second Start replaces it. The
 * second test checks Running and Join before, during and after a run.
 */
#include "framework/thread_object.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class Waiter : public kavrel::ThreadObject {
public:
    Waiter() : release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Waiter() override { CloseHandle(release); }

    uint32_t Run() override {
        const int number = ++started;
        WaitForSingleObject(release, INFINITE);
        ++finished;
        return static_cast<uint32_t>(40 + number);
    }

    HANDLE Handle() const { return threadHandle; }

    HANDLE release;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
};

TEST(ThreadObject, SecondStartClosesTheFirstHandleAndBothThreadsRunToTheirEnd) {
    Waiter waiter;
    waiter.Start();
    HANDLE first = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), waiter.Handle(), GetCurrentProcess(), &first, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    const HANDLE firstOriginal = waiter.Handle();
    // Waits until the first thread is inside Run, so it took number 1 and the second thread gets
    // 2, giving exit codes 41 and 42.
    while (waiter.started < 1)
        Sleep(1);
    waiter.Start();
    // The old value is either closed or reused for the new thread; it never names the first thread again.
    EXPECT_NE(GetThreadId(firstOriginal), GetThreadId(first));
    EXPECT_NE(GetThreadId(waiter.Handle()), GetThreadId(first));
    SetEvent(waiter.release);
    ASSERT_EQ(WaitForSingleObject(first, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_EQ(WaitForSingleObject(waiter.Handle(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD firstCode = 0;
    DWORD secondCode = 0;
    GetExitCodeThread(first, &firstCode);
    GetExitCodeThread(waiter.Handle(), &secondCode);
    // Summed so the check does not depend on which handle belongs to which thread.
    EXPECT_EQ(firstCode + secondCode, 41u + 42u);
    EXPECT_EQ(waiter.finished, 2);
    CloseHandle(first);
}

TEST(ThreadObject, RunningAndJoinFollowTheMostRecentThread) {
    Waiter waiter;
    EXPECT_FALSE(waiter.Running());
    EXPECT_TRUE(waiter.Join(0)) << "nothing started, nothing to wait for";
    ASSERT_TRUE(waiter.Start());
    EXPECT_TRUE(waiter.Running());
    EXPECT_FALSE(waiter.Join(50));
    SetEvent(waiter.release);
    EXPECT_TRUE(waiter.Join(5000));
    EXPECT_FALSE(waiter.Running());
    EXPECT_EQ(waiter.finished, 1);
}

} // namespace
