// Threads, synchronisation and time.
//
// Waitable objects: events (manual and auto reset), mutexes (unnamed, or
// named and shared by every process of the machine root), threads and
// processes. A mutex is owned by a thread and recursive for it, as on
// Windows; a named mutex whose owner process dies is released. Critical
// sections are recursive per thread.
#pragma once

#include <platform/types.h>

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define EVENT_ALL_ACCESS 0x001F0003u

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

struct CRITICAL_SECTION {
  void* implementation;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

extern "C" {
TRSM_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack_size,
                                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                                    LPDWORD thread_id);
TRSM_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code);
TRSM_API DWORD WINAPI GetCurrentThreadId();
TRSM_API DWORD WINAPI GetCurrentProcessId();

TRSM_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                                    LPCSTR name);
TRSM_API BOOL WINAPI SetEvent(HANDLE event);
TRSM_API BOOL WINAPI ResetEvent(HANDLE event);

TRSM_API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initial_owner, LPCSTR name);
TRSM_API HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
TRSM_API BOOL WINAPI ReleaseMutex(HANDLE mutex);

TRSM_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD timeout_ms);
TRSM_API DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all,
                                             DWORD timeout_ms);

TRSM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
TRSM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
TRSM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
TRSM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
TRSM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

TRSM_API LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
TRSM_API LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
TRSM_API LONG WINAPI InterlockedIncrement(LONG volatile* target);
TRSM_API LONG WINAPI InterlockedDecrement(LONG volatile* target);

TRSM_API void WINAPI Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, 32 bits, wrapping after 49.7 days.
TRSM_API DWORD WINAPI GetTickCount();
TRSM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME file_time);
TRSM_API void WINAPI GetLocalTime(LPSYSTEMTIME local_time);
TRSM_API void WINAPI GetSystemTime(LPSYSTEMTIME system_time);
}

namespace trsm::platform::testing {
// Shifts GetTickCount by a fixed amount so that tests can cross the wrap.
TRSM_API void SetTickCountOffset(DWORD offset_ms);
}  // namespace trsm::platform::testing
