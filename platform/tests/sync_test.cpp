// Events, mutexes (in a process and across processes), critical sections,
// threads and the tick count.
#include "peer_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using trsm::testing::Peer;
using trsm::testing::ScopedMachine;

TEST(Events, ManualAndAutoReset) {
  // After one successful wait, a manual-reset event stays signalled while an auto-reset one has
  // been consumed.
  struct Case {
    BOOL manual;
    DWORD second_wait;  // after one successful wait on a set event
  } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
  for (const auto& c : cases) {
    HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second_wait);
    ResetEvent(event);
    // After ResetEvent, both kinds stay unsignalled for the full 20 ms.
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    CloseHandle(event);
  }
  HANDLE idle = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // starts signalled
  EXPECT_EQ(WaitForSingleObject(idle, 0), WAIT_OBJECT_0);
  CloseHandle(idle);
  // Named events are refused: creating one with a name returns null.
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
}

TEST(Events, AnAutoResetEventWakesOneWaiterPerSet) {
  HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  // Three waiters, each giving up after 3000 ms, compete for one auto-reset event.
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(wake, 3000) == WAIT_OBJECT_0) ++woken;
    });
  // Each set must wake exactly one waiter. After woken reaches set, a further 50 ms pause checks
  // that no second waiter also woke.
  for (int set = 1; set <= 3; ++set) {
    Sleep(50);
    SetEvent(wake);
    ASSERT_TRUE(trsm::testing::WaitUntil([&] { return woken == set; }));
    Sleep(50);
    EXPECT_EQ(woken, set) << "one set, one waiter";
  }
  for (auto& waiter : waiters) waiter.join();
  // All three sets were consumed by waiters, so the event is left unsignalled.
  EXPECT_EQ(WaitForSingleObject(wake, 0), WAIT_TIMEOUT) << "each set was taken by its waiter";
  CloseHandle(wake);
}

TEST(Waits, AnyOrAllOfSeveralObjects) {
  HANDLE run = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE exit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {run, exit};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(exit);
  // Wait-any returns WAIT_OBJECT_0 plus the index of the signalled handle: exit is index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // Wait-all still times out while run is unset.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(run);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // 0x7777 was never returned by any create call, and one such entry fails the whole wait.
  HANDLE bogus[] = {run, reinterpret_cast<HANDLE>(0x7777)};
  EXPECT_EQ(WaitForMultipleObjects(2, bogus, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(run);
  CloseHandle(exit);
}

TEST(Mutexes, OwnedByAThreadAndRecursiveForIt) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  // The creator already owns the mutex. Waiting again recurses, so it must be released twice.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // again, recursively
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    // Another thread can neither acquire the mutex nor release it.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The third release fails: both acquisitions have already been released.
  EXPECT_FALSE(ReleaseMutex(mutex));
  // Once released, another thread can acquire the mutex.
  std::thread taker([&] { EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0); ReleaseMutex(mutex); });
  taker.join();
  CloseHandle(mutex);
}

TEST(Mutexes, NamedOnesExistOnceAndIgnoreOwnershipWhenTheyDo) {
  ScopedMachine machine;
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "TR StatusMonitor Double Execute"), nullptr);
  HANDLE first = CreateMutexA(nullptr, TRUE, "TR StatusMonitor Double Execute");
  ASSERT_NE(first, nullptr);
  // The first creation of the name leaves last error at ERROR_SUCCESS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, "TR StatusMonitor Double Execute");
  EXPECT_NE(opened, nullptr);
  std::thread other([] {
    // Asking for initial ownership of an existing mutex is ignored. The thread gets a handle but
    // not ownership.
    HANDLE second = CreateMutexA(nullptr, TRUE, "TR StatusMonitor Double Execute");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);  // not granted: the first thread owns it
    CloseHandle(second);
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(first));
  CloseHandle(opened);
  CloseHandle(first);
  // With every handle closed, the name no longer exists, so this create is a fresh one.
  HANDLE fresh = CreateMutexA(nullptr, FALSE, "TR StatusMonitor Double Execute");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "gone with its last handle";
  CloseHandle(fresh);
}

TEST(MutexesAcrossProcesses, TwoProcessesRacingToCreateGetOneCreator) {
  ScopedMachine machine;
  Peer first(machine, "mutex-race;TR5_FAX_BLOCKING_OBJ"), second(machine, "mutex-race;TR5_FAX_BLOCKING_OBJ");
  DWORD a = first.ExitCode(), b = second.ExitCode();
  // Exactly one peer must exit with 1 and the other with 0, so the two codes sum to 1.
  EXPECT_EQ(a + b, 1u) << "exit codes " << a << " and " << b;
}

TEST(MutexesAcrossProcesses, OwnershipIsSharedAndReleasedWhenTheOwnerDies) {
  ScopedMachine machine;
  Peer holder(machine, "mutex-hold;TR5_FAX_BLOCKING_OBJ");
  // Waits until the holder process owns the mutex before competing for it.
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "TR5_FAX_BLOCKING_OBJ");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);
  holder.Kill();
  // Killing the owner lets this wait succeed with WAIT_ABANDONED, which also grants ownership
  // here.
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  // After a normal release, the next acquisition is a plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // released cleanly: not abandoned again
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(MutexesAcrossProcesses, AReleaseInAnotherProcessEndsAWait) {
  ScopedMachine machine;
  Peer holder(machine, "mutex-hold-then-release;TR5_FAX_BLOCKING_OBJ;300");
  ASSERT_TRUE(trsm::testing::WaitUntil(trsm::testing::PeerReady));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "TR5_FAX_BLOCKING_OBJ");
  ASSERT_NE(mutex, nullptr);
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE objects[] = {never, mutex};
  // never is never set, so only the mutex can end the wait. WAIT_OBJECT_0 + 1 means the holder
  // released it normally.
  EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 20000), WAIT_OBJECT_0 + 1);  // released, not abandoned
  // The peer is still alive, so the release came from it rather than from its death.
  EXPECT_EQ(holder.ExitCode(0), STILL_ACTIVE);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(never);
  CloseHandle(mutex);
  holder.Kill();
}

TEST(CriticalSections, AreRecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);  // a paused worker paused again does not deadlock
  // Another thread cannot enter while this thread holds the section.
  std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(&section)); });
  other.join();
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread again([&] {
    // After both leaves, the section is free for any thread.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
  });
  again.join();
  DeleteCriticalSection(&section);
}

TEST(Threads, AreWaitableWithExitCodes) {
  DWORD id = 0;
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Start {
    HANDLE gate;
    // Filled in by the new thread, so its own view of its id can be compared with the id
    // CreateThread reported.
    std::atomic<DWORD> seen_id{0};
  } start{gate};
  // A capture-less lambda converts to the plain function pointer CreateThread takes. 16384 is the
  // stack size requested.
  HANDLE thread = CreateThread(
      nullptr, 16384,
      [](LPVOID parameter) -> DWORD {
        auto* start = static_cast<Start*>(parameter);
        start->seen_id = GetCurrentThreadId();
        WaitForSingleObject(start->gate, INFINITE);
        return 1234;
      },
      &start, 0, &id);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // While the gate is closed the thread has not returned, so its exit code is STILL_ACTIVE.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  SetEvent(gate);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 1234u);
  EXPECT_EQ(start.seen_id.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(thread);
  CloseHandle(gate);
}

TEST(Interlocked, ExchangeAndCount) {
  LONG volatile word = 0;
  // Exchange returns the previous value, 0.
  EXPECT_EQ(InterlockedExchange(&word, 2), 0);
  EXPECT_EQ(InterlockedCompareExchange(&word, 5, 1), 2);  // no match, unchanged
  EXPECT_EQ(InterlockedCompareExchange(&word, 5, 2), 2);
  EXPECT_EQ(word, 5);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&word);
    });
  for (auto& thread : threads) thread.join();
  // The final value is 5 + 4 × 10000 = 40005. Every increment counts despite four threads at once.
  EXPECT_EQ(word, 40005);
}

TEST(TickCount, IsMillisecondsAndWrapsAt32Bits) {
  DWORD before = GetTickCount();
  Sleep(30);
  DWORD elapsed = GetTickCount() - before;
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 5000u);

  // The offset is 0 - now - 10. If it is added to the real count, the next reading is 2^32 - 10.
  trsm::platform::testing::SetTickCountOffset(0u - GetTickCount() - 10u);  // 10 ms before the wrap
  DWORD near_wrap = GetTickCount();
  Sleep(30);
  DWORD after_wrap = GetTickCount();
  // Reset at once so nothing after this test sees the shifted clock.
  trsm::platform::testing::SetTickCountOffset(0);
  EXPECT_GT(near_wrap, 0xFFFF0000u);
  EXPECT_LT(after_wrap, 0x10000u);
  // For example, near_wrap 0xFFFFFFF6 and after_wrap 0x00000014 give 30 in unsigned DWORD
  // arithmetic.
  EXPECT_GE(static_cast<DWORD>(after_wrap - near_wrap), 30u);  // unsigned difference still right
}

}  // namespace
