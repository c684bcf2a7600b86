// Events: manual-reset ones stay signalled until reset; auto-reset ones
// release one waiter and reset themselves.
#include <platform/error.h>
#include <platform/sync.h>

#include "core/kernel_object.h"
#include "core/last_error.h"

namespace trsm::platform {
namespace {

class EventObject final : public KernelObject {
 public:
  EventObject(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

  bool IsWaitable() const override { return true; }
  bool TryAcquire(DWORD) override {
    if (!signalled_) return false;
    if (!manual_reset_) signalled_ = false;
    return true;
  }
  void UndoAcquire(DWORD) override {
    if (!manual_reset_) signalled_ = true;
  }

  void Set(bool signalled) {
    {
      std::lock_guard lock(WaitHub::Lock());
      signalled_ = signalled;
    }
    if (signalled) WaitHub::Notify(this);
  }

 private:
  const bool manual_reset_;
  bool signalled_;  // guarded by the wait lock
};

BOOL SetState(HANDLE event, bool signalled) {
  auto object = LookupHandleAs<EventObject>(event);
  if (!object) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  object->Set(signalled);
  return TRUE;
}

}  // namespace
}  // namespace trsm::platform

using namespace trsm::platform;

// Named events are not used by the system and are refused rather than
// silently made process-local.
extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCSTR name) {
  if (name && *name) return FailWith(ERROR_NOT_SUPPORTED, HANDLE{});
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE));
}

extern "C" BOOL WINAPI SetEvent(HANDLE event) { return SetState(event, true); }
extern "C" BOOL WINAPI ResetEvent(HANDLE event) { return SetState(event, false); }
