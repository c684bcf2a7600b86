// Critical sections: recursive per thread, as on Windows, so a thread that
// enters twice (a window thread pausing an already paused worker) does not
// deadlock.
#include <platform/sync.h>

#include <mutex>

namespace {
std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
  return *static_cast<std::recursive_mutex*>(section->implementation);
}
}  // namespace

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->implementation = new std::recursive_mutex;
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).lock(); }

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return MutexOf(section).try_lock() ? TRUE : FALSE;
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).unlock(); }

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->implementation);
  section->implementation = nullptr;
}
