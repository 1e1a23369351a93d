#include <gtest/gtest.h>

#include <thread>

#include "required/DirectShow.h"

namespace {

using namespace kv;

// Takes everything a semaphore holds now.
int Drain(HANDLE sem) {
    int n = 0;
    while (WaitForSingleObject(sem, 0) == WAIT_OBJECT_0) ++n;
    return n;
}

TEST(ReferenceClock, ManualClockReleasesOncePerPeriodAndStopsAtUnadvise) {
    auto manual = std::make_shared<TManualClock>(1000);
    auto clock = CreateReferenceClock(manual);
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock->AdvisePeriodic(1000 + 400000, 400000, HSEMAPHORE(sem), &cookie), S_OK);
    EXPECT_EQ(Drain(sem), 0);
    manual->Advance(399999);
    EXPECT_EQ(Drain(sem), 0);
    manual->Advance(1);
    EXPECT_EQ(Drain(sem), 1);
    manual->Advance(3 * 400000);
    EXPECT_EQ(Drain(sem), 3) << "one release per elapsed period";
    EXPECT_EQ(ReferenceClockAdviseCount(clock.Get()), 1);
    EXPECT_EQ(clock->Unadvise(cookie), S_OK);
    EXPECT_EQ(clock->Unadvise(cookie), S_FALSE);
    manual->Advance(10 * 400000);
    EXPECT_EQ(Drain(sem), 0) << "nothing after Unadvise";
    EXPECT_EQ(ReferenceClockAdviseCount(clock.Get()), 0);
    CloseHandle(sem);
}

TEST(ReferenceClock, BadArgumentsAreRefusedInsteadOfSpinning) {
    auto manual = std::make_shared<TManualClock>();
    auto clock = CreateReferenceClock(manual);
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    DWORD_PTR cookie = 0;
    EXPECT_EQ(clock->AdvisePeriodic(0, 0, HSEMAPHORE(sem), &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdvisePeriodic(0, -5, HSEMAPHORE(sem), &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdvisePeriodic(0, 10, 0, &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdvisePeriodic(0, 10, HSEMAPHORE(sem), nullptr), E_POINTER);
    {
        TFaultPlan plan;
        plan.Fail("IReferenceClock::AdvisePeriodic", 1, E_OUTOFMEMORY);
        EXPECT_EQ(clock->AdvisePeriodic(10, 10, HSEMAPHORE(sem), &cookie), E_OUTOFMEMORY);
        EXPECT_EQ(ReferenceClockAdviseCount(clock.Get()), 0);
    }
    CloseHandle(sem);
}

TEST(ReferenceClock, AdviseTimeFiresOnceAtItsTime) {
    auto manual = std::make_shared<TManualClock>(0);
    auto clock = CreateReferenceClock(manual);
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD_PTR cookie;
    ASSERT_EQ(clock->AdviseTime(100, 50, HEVENT(ev), &cookie), S_OK);
    manual->Advance(149);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    manual->Advance(1);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    manual->Advance(1000);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT) << "one-shot";
    EXPECT_EQ(clock->Unadvise(cookie), S_FALSE);
    CloseHandle(ev);
}

TEST(ReferenceClock, SystemClockThreadSignalsAndStopsCleanly) {
    auto clock = CreateReferenceClock(SystemClockSource());
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
    REFERENCE_TIME now;
    clock->GetTime(&now);
    DWORD_PTR cookie;
    ASSERT_EQ(clock->AdvisePeriodic(now, 10000, HSEMAPHORE(sem), &cookie), S_OK);  // every 1 ms
    EXPECT_EQ(WaitForSingleObject(sem, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(sem, 5000), WAIT_OBJECT_0);
    clock->Unadvise(cookie);
    clock.Reset();  // joins the timer thread
    CloseHandle(sem);
}

TEST(ReferenceClock, ConcurrentAdvanceAndUnadviseNeverSignalAfterUnadvise) {
    auto manual = std::make_shared<TManualClock>(0);
    auto clock = CreateReferenceClock(manual);
    HANDLE sem = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    std::atomic<bool> stop{false};
    std::thread advancer([&] {
        while (!stop) manual->Advance(10);
    });
    for (int round = 0; round < 200; ++round) {
        DWORD_PTR cookie;
        REFERENCE_TIME now;
        clock->GetTime(&now);
        ASSERT_EQ(clock->AdvisePeriodic(now, 10, HSEMAPHORE(sem), &cookie), S_OK);
        clock->Unadvise(cookie);
        Drain(sem);
        REFERENCE_TIME later;
        clock->GetTime(&later);
        // Wait until time has clearly moved on, then nothing more may arrive.
        while (true) {
            REFERENCE_TIME t;
            clock->GetTime(&t);
            if (t > later + 100) break;
        }
        EXPECT_EQ(Drain(sem), 0);
    }
    stop = true;
    advancer.join();
    CloseHandle(sem);
}

TEST(WinSync, WaitForMultipleObjectsTakesTheFirstSignalled) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE b = CreateSemaphoreW(nullptr, 0, 2, nullptr);
    HANDLE both[2] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(b, 2, nullptr));
    EXPECT_FALSE(ReleaseSemaphore(b, 1, nullptr)) << "past the maximum";
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0) << "manual reset stays set";
    ResetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    std::thread t([&] { ReleaseSemaphore(b, 1, nullptr); });
    EXPECT_EQ(WaitForSingleObject(b, 5000), WAIT_OBJECT_0);
    t.join();
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    CloseHandle(a);
    CloseHandle(b);
}

}  // namespace
