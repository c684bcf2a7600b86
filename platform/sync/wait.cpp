// WaitForSingleObject and WaitForMultipleObjects over every waitable kind.
//
// Objects of this process change state under the wait lock and notify; an
// object that another process can change (a process, a named mutex) is
// polled every few milliseconds while a wait is in progress.
#include <platform/error.h>
#include <platform/sync.h>

#include "core/kernel_object.h"
#include "core/last_error.h"

#include <chrono>
#include <vector>

namespace trsm::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kOutsidePollInterval = std::chrono::milliseconds(5);

// One attempt; answers the wait result or WAIT_TIMEOUT when nothing was taken.
DWORD TryOnce(std::vector<std::shared_ptr<KernelObject>>& objects, bool wait_all, DWORD thread_id) {
  if (!wait_all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->TryAcquire(thread_id))
        return (objects[i]->TakeAbandoned() ? WAIT_ABANDONED : WAIT_OBJECT_0) + static_cast<DWORD>(i);
    }
    return WAIT_TIMEOUT;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]->TryAcquire(thread_id)) {
      while (i-- > 0) objects[i]->UndoAcquire(thread_id);
      return WAIT_TIMEOUT;
    }
  }
  bool abandoned = false;
  for (auto& object : objects) abandoned = object->TakeAbandoned() || abandoned;
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

DWORD WaitForObjects(std::vector<std::shared_ptr<KernelObject>> objects, bool wait_all, DWORD timeout_ms) {
  const DWORD thread_id = GetCurrentThreadId();
  bool polls = false;
  for (auto& object : objects) polls = polls || object->ChangesOutsideProcess();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

  std::unique_lock lock(WaitHub::Lock());
  for (;;) {
    DWORD result = TryOnce(objects, wait_all, thread_id);
    if (result != WAIT_TIMEOUT) return result;
    if (timeout_ms == 0) return WAIT_TIMEOUT;
    auto now = Clock::now();
    if (timeout_ms != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    auto wake = timeout_ms == INFINITE ? now + std::chrono::hours(24) : deadline;
    if (polls) wake = std::min(wake, now + kOutsidePollInterval);
    WaitHub::Condition().wait_until(lock, wake);
  }
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD timeout_ms) {
  return WaitForMultipleObjects(1, &object, FALSE, timeout_ms);
}

extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return FailWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupHandle(handles[i]);
    if (!object || !object->IsWaitable()) return FailWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
    objects.push_back(std::move(object));
  }
  return WaitForObjects(std::move(objects), wait_all, timeout_ms);
}
